// The build's program registered as the user's handler of velto:// links, as scripts/run does
// it: xdg-open on a fresh account hands a link to the running copy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "linux/single_instance.hpp"
#include "support/child_process.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace velto {
namespace {

namespace fs = std::filesystem;

const fs::path kProgram = VELTO_BINARY_DIR "/src/velto-desktop";
const fs::path kBuildEntry = VELTO_BINARY_DIR "/src/build-entry/" VELTO_IDENTIFIER ".desktop";

TEST(UrlHandler, XdgOpenHandsAVeltoLinkToTheRunningCopy) {
  if (!fs::exists(kProgram)) GTEST_SKIP() << "the program is not built (no Qt)";
  // In /tmp, whatever TMPDIR says: the single-instance socket's path must stay short.
  testing_support::TempDir root("velto-handler", "/tmp");
  const fs::path home = root.path() / "home";
  const fs::path runtime = root.path() / "runtime";
  fs::create_directories(home);
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  // A fresh account: no desktop, nothing registered. xdg-open only looks for a scheme's handler
  // when a display is named; the program hands over before it opens one.
  const std::vector<std::string> env{"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                                     "PATH=/usr/bin:/bin", "DISPLAY=:0"};
  ASSERT_EQ(testing_support::run_child(
                {VELTO_SOURCE_DIR "/scripts/register-url-handler", kBuildEntry.string()}, env),
            0);
  EXPECT_TRUE(fs::exists(home / ".local/share/applications" / kBuildEntry.filename()));

  // This test plays the running copy.
  testing_support::EnvGuard runtime_guard("XDG_RUNTIME_DIR");
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  std::promise<platform::instance::Launch> heard;
  auto running = platform::instance::claim(
      VELTO_IDENTIFIER, platform::instance::current_launch(),
      [&](platform::instance::Launch l) { heard.set_value(std::move(l)); });
  ASSERT_TRUE(running) << running.error();
  ASSERT_FALSE(running->handed_over());

  const std::string link = "velto://auth/callback?code=a%2Bb&state=s1";
  EXPECT_EQ(testing_support::run_child({"/usr/bin/xdg-open", link}, env), 0);
  auto launch = heard.get_future();
  ASSERT_EQ(launch.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(launch.get().args, (std::vector<std::string>{kProgram.string(), link}));
}

}  // namespace
}  // namespace velto
