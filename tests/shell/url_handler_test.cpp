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
#include "support/file_text.hpp"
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

// The single desktop entry in a build folder's build-entry/.
fs::path entry_in(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder / "build-entry"))
    if (entry.path().extension() == ".desktop") return entry.path();
  return {};
}

// Only the program registered last receives the links: registering says which one that is, by the
// program its entry starts (below the current folder, as scripts/run runs it, or with a quoted
// path), and the link's default handler is then that entry.
TEST(UrlHandler, RegisteringSaysWhichProgramNowReceivesTheLinks) {
  if (!fs::exists(kProgram)) GTEST_SKIP() << "the program is not built (no Qt)";
  testing_support::TempDir root("velto-handler-line");
  const fs::path quoted = root.path() / "quoted.desktop";
  // The program /opt/a b/"v"$1\%/velto-desktop, as the build writes an entry for it.
  testing_support::write_text(quoted,
                              "[Desktop Entry]\nType=Application\nName=Velto AI\n"
                              R"(Exec="/opt/a b/\\"v\\"\\$1\\\\%%/velto-desktop" %u)"
                              "\nMimeType=x-scheme-handler/velto;\n");
  const std::vector<std::string> env{
      "HOME=" + (root.path() / "home").string(), "XDG_DATA_HOME=" + (root.path() / "data").string(),
      "XDG_CONFIG_HOME=" + (root.path() / "config").string(), "PATH=/usr/bin:/bin"};
  const fs::path out = root.path() / "out";
  testing_support::ChildFiles to_out;
  to_out.out = out;
  testing_support::ChildFiles in_build = to_out;
  in_build.cwd = VELTO_BINARY_DIR;
  const auto registers = [&](const fs::path& entry, std::string what) {
    std::vector<std::string> argv{VELTO_SOURCE_DIR "/scripts/register-url-handler", entry};
    if (!what.empty()) argv.push_back(std::move(what));
    EXPECT_EQ(testing_support::run_child(argv, env, in_build), 0);
    return testing_support::read_file(out);
  };
  // xdg-mime names the default entry only when its program exists.
  const auto handler = [&] {
    EXPECT_EQ(testing_support::run_child(
                  {"/usr/bin/xdg-mime", "query", "default", "x-scheme-handler/velto"}, env, to_out),
              0);
    return testing_support::read_file(out);
  };

  const fs::path dev_entry = entry_in(VELTO_BINARY_DIR "/src/dev");
  EXPECT_EQ(registers(dev_entry, "the development program"),
            "velto:// links now open src/dev/velto-desktop (the development program)\n");
  EXPECT_EQ(handler(), dev_entry.filename().string() + "\n");
  EXPECT_EQ(registers(kBuildEntry, ""), "velto:// links now open src/velto-desktop\n");
  EXPECT_EQ(handler(), kBuildEntry.filename().string() + "\n");
  EXPECT_EQ(registers(quoted, "a test's"),
            R"(velto:// links now open /opt/a b/"v"$1\%/velto-desktop (a test's))"
            "\n");
}

}  // namespace
}  // namespace velto
