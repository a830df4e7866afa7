#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "config/app_context.hpp"
#include "platform/installed_program.hpp"
#include "qt/qt_framework.hpp"
#include "qt_env.hpp"
#include "runtime/runtime.hpp"
#include "shell/app.hpp"
#include "support/env_guard.hpp"
#include "support/file_text.hpp"
#include "support/signing_key.hpp"
#include "support/stderr_file.hpp"
#include "support/test_service.hpp"
#include "update/minisign.hpp"
#include "util/base64.hpp"

namespace velto {
namespace {

using namespace std::chrono_literals;
using testing_support::Answer;
using testing_support::StderrFile;

std::string key_id_of(const std::string& public_key_file) {
  return update::minisign::key_id_text(update::minisign::parse_public_key(public_key_file)->key_id);
}

// Runs the program, which goes on after its setup step until the update task has written its
// line; the program's exit status.
int run_until_update_line(const StderrFile& err) {
  RunOptions options;
  options.after_setup = [&err](const AppHandle& app) {
    runtime::spawn([app, &err] {
      for (int i = 0; i < 2000 && err.lines("[update] ").empty(); ++i)
        std::this_thread::sleep_for(10ms);
      app.exit(0);
    });
  };
  return run_app(platform::make_qt_framework(), options);
}

// The program's setup step checks for an update once: here the manifest offers a newer version
// signed by a key that is not the compiled-in update key, and the program writes that on one line,
// downloads nothing and replaces nothing.
TEST(QtUpdate, TheSetupStepChecksForAnUpdateAndWritesTheOutcome) {
  testing_support::PrivateHome home;
  testing_support::EnvGuard url("VELTO_UPDATE_URL");
  testing_support::EnvGuard ca("VELTO_CA_FILE");
  testing_support::TestService service;
  testing_support::SigningKey signer(home.root(), "not-the-update-key");
  const auto release = home.root() / "velto-desktop";
  std::ofstream(release) << "#!/bin/sh\necho later\n";
  service.queue("GET /desktop/latest.json",
                Answer::json(200, {{"version", "9.9.9"},
                                   {"url", service.base_url() + "/desktop/velto-desktop"},
                                   {"signature", signer.sign(release)}}));
  service.on("GET /desktop/velto-desktop",
             [&](const auto&) { return Answer::with(200, testing_support::read_file(release)); });
  ::setenv("VELTO_UPDATE_URL", (service.base_url() + "/desktop/latest.json").c_str(), 1);
  ::setenv("VELTO_CA_FILE", service.ca_file().c_str(), 1);

  StderrFile err(home.root() / "stderr");
  EXPECT_EQ(run_until_update_line(err), 0);

  const auto compiled_key = *util::base64_decode(config::update_pubkey());
  EXPECT_EQ(err.lines("[update] "),
            std::vector<std::string>{"[update] the update is signed with key " +
                                     key_id_of(signer.public_key_file()) +
                                     ", not with the update key " + key_id_of(compiled_key)});
  EXPECT_EQ(service.count("GET /desktop/latest.json"), 1u);
  EXPECT_EQ(service.count("GET /desktop/velto-desktop"), 0u);
  // Nothing is left beside the running program.
  const auto program = *platform::installed_program::path();
  for (const auto& entry : std::filesystem::directory_iterator(program.parent_path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(program.filename().string() + "."))
        << entry.path();
}

// Update settings that cannot be used (here an endpoint that is not https) do not stop the
// program: the update task writes them on its one line.
TEST(QtUpdate, UpdateSettingsThatCannotBeUsedAreTheUpdateLineAndTheProgramRunsOn) {
  testing_support::PrivateHome home;
  testing_support::EnvGuard url("VELTO_UPDATE_URL");
  ::setenv("VELTO_UPDATE_URL", "http://127.0.0.1:9/desktop/latest.json", 1);

  StderrFile err(home.root() / "stderr");
  EXPECT_EQ(run_until_update_line(err), 0);
  EXPECT_EQ(err.lines("[update] "),
            std::vector<std::string>{"[update] the updater's endpoint is not an https URL: "
                                     "http://127.0.0.1:9/desktop/latest.json"});
  EXPECT_TRUE(err.lines("Failed to setup app").empty());
}

}  // namespace
}  // namespace velto
