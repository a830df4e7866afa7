#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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
#include "support/test_service.hpp"
#include "update/minisign.hpp"
#include "util/base64.hpp"

namespace velto {
namespace {

using namespace std::chrono_literals;
using testing_support::Answer;

// Standard error goes to a file while this lives, readable while it grows.
class StderrFile {
 public:
  explicit StderrFile(std::filesystem::path path) : path_(std::move(path)) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrFile() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  // The lines written so far that start with `prefix`.
  std::vector<std::string> lines(std::string_view prefix) const {
    std::vector<std::string> found;
    for (auto& line : testing_support::lines_of(path_))
      if (line.starts_with(prefix)) found.push_back(line);
    return found;
  }

 private:
  std::filesystem::path path_;
  int saved_ = -1;
};

std::string key_id_of(const std::string& public_key_file) {
  return update::minisign::key_id_text(update::minisign::parse_public_key(public_key_file)->key_id);
}

// The program's setup step checks for an update once: here the manifest offers a newer version
// signed by a key that is not the compiled-in update key, and the program writes that on one line
// and replaces nothing.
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
  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    // The program runs on; it ends once the update task has written its line.
    runtime::spawn([app, &err] {
      for (int i = 0; i < 2000 && err.lines("[update] ").empty(); ++i)
        std::this_thread::sleep_for(10ms);
      app.exit(0);
    });
  };
  EXPECT_EQ(run_app(platform::make_qt_framework(), options), 0);

  const auto compiled_key = *util::base64_decode(config::update_pubkey());
  EXPECT_EQ(err.lines("[update] "),
            std::vector<std::string>{"[update] the update is signed with key " +
                                     key_id_of(signer.public_key_file()) +
                                     ", not with the update key " + key_id_of(compiled_key)});
  EXPECT_EQ(service.count("GET /desktop/latest.json"), 1u);
  EXPECT_EQ(service.count("GET /desktop/velto-desktop"), 1u);
  // Nothing is left beside the running program.
  const auto program = *platform::installed_program::path();
  for (const auto& entry : std::filesystem::directory_iterator(program.parent_path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(program.filename().string() + "."))
        << entry.path();
}

}  // namespace
}  // namespace velto
