#include "platform/opener.hpp"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/environment.hpp"
#include "platform/programs.hpp"
#include "support/env_guard.hpp"
#include "support/eventually.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"

namespace platform {
namespace {

using Args = std::vector<std::string>;

TEST(Opener, UsesTheDesktopLaunchersNeverOpen) {
  ::unsetenv("VELTO_OPENER");
  const opener::Invocation app = opener::for_app("-firefox");
  EXPECT_EQ(app.program, "gtk-launch");
  EXPECT_EQ(app.args, (Args{"--", "-firefox"}));
  const opener::Invocation url = opener::for_url("https://example.com/a b");
  EXPECT_EQ(url.program, "xdg-open");
  EXPECT_EQ(url.args, Args{"https://example.com/a b"});
  EXPECT_EQ(opener::for_path("/home/u/a.txt").args, Args{"/home/u/a.txt"});
}

TEST(Opener, ReplacementTakesTheArgumentsOfOpen) {
  ::setenv("VELTO_OPENER", "/opt/fake-open", 1);
  EXPECT_EQ(opener::for_app("Safari").program, "/opt/fake-open");
  EXPECT_EQ(opener::for_app("Safari").args, (Args{"-a", "Safari"}));
  EXPECT_EQ(opener::for_path("docs/a.txt").args, Args{"docs/a.txt"});
  ::unsetenv("VELTO_OPENER");
}

TEST(Opener, LaunchSaysHowTheOpenerEnded) {
  const struct {
    opener::Invocation open;
    std::expected<void, std::string> outcome;
  } cases[] = {
      {{"/bin/sh", {"-c", "exit 0"}}, {}},
      {{"/bin/sh", {"-c", "exit 5"}}, std::unexpected("/bin/sh ended with exit status 5")},
      {{"/bin/sh", {"-c", "kill -TERM $$"}}, std::unexpected("/bin/sh was ended by signal 15")},
      {{"velto-no-such-program", {}},
       std::unexpected("cannot start velto-no-such-program: No such file or directory")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(opener::launch(c.open), c.outcome) << (c.outcome ? "success" : c.outcome.error());
}

std::size_t thread_count() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

TEST(Opener, AppsThatRunOnHoldNoThreadEachAndAreReapedWhenTheyEnd) {
  using namespace std::chrono_literals;
  const velto::testing_support::TempDir dir("velto-opener");
  const std::filesystem::path open = dir.path() / "open", pids = dir.path() / "pids";
  // An opener that runs the app in the foreground: it runs on after the launch's wait.
  std::ofstream(open) << "#!/bin/sh\necho $$ >> '" << pids.string() << "'\nexec sleep 120\n";
  std::filesystem::permissions(open, std::filesystem::perms::owner_all);
  const velto::testing_support::EnvGuard guard("VELTO_OPENER");
  ::setenv("VELTO_OPENER", open.c_str(), 1);

  constexpr int kApps = 100;
  (void)opener::launch({"/bin/true", {}});  // whatever follows the children has started
  const std::size_t before = thread_count();
  {
    // Opened together, each from a thread of the test's own that has ended before the count.
    std::vector<std::future<opener::Launched>> opens;
    for (int i = 0; i < kApps; ++i)
      opens.push_back(
          std::async(std::launch::async, [] { return opener::launch(opener::for_app("App")); }));
    for (auto& opened : opens) EXPECT_EQ(opened.get(), opener::Launched());
  }
  EXPECT_TRUE(velto::testing_support::eventually([&] { return thread_count() <= before; }, 10s))
      << thread_count() << " threads, " << before << " before";

  const auto apps = velto::testing_support::lines_of(pids);
  ASSERT_EQ(apps.size(), static_cast<std::size_t>(kApps));
  for (const auto& app : apps) ::kill(std::stoi(app), SIGTERM);
  // Each is reaped as it ends: none stays behind as a zombie, which keeps its /proc entry.
  for (const auto& app : apps)
    EXPECT_TRUE(velto::testing_support::eventually(
        [&] { return !std::filesystem::exists("/proc/" + app); }, 10s))
        << app << ": " << velto::testing_support::read_file("/proc/" + app + "/stat");

  // The browser's start without a wait: its outcome comes later, on another thread.
  auto failed = std::make_shared<std::promise<opener::Launched>>();
  opener::launch_then({"/bin/sh", {"-c", "exit 4"}},
                      [failed](opener::Launched outcome) { failed->set_value(outcome); });
  EXPECT_EQ(failed->get_future().get(),
            opener::Launched(std::unexpected("/bin/sh ended with exit status 4")));
}

// While the environment of the start is kept, children get it, whatever the program (or a
// library it runs) has added or changed since.
TEST(Environment, ChildrenGetTheEnvironmentKeptAtTheStart) {
  const velto::testing_support::EnvGuard flags("VELTO_TEST_FLAGS"), added("VELTO_TEST_ADDED");
  const auto seen = [](const char* name) {
    // What a child started now sees: "unset" when it has no such variable.
    auto child = process::Child::start(
        {"/bin/sh", {"-c", std::string("printf %s \"${") + name + "-unset}\""}},
        process::Child::Streams::capture);
    EXPECT_TRUE(child);
    const UniqueFd stdout_read = child->take_stdout();
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(stdout_read.get(), buffer, sizeof buffer)) > 0;)
      out.append(buffer, static_cast<std::size_t>(n));
    (void)child->wait();
    return out;
  };
  ::setenv("VELTO_TEST_FLAGS", "--users", 1);
  ::unsetenv("VELTO_TEST_ADDED");
  {
    const environment::KeptForChildren kept;
    ::setenv("VELTO_TEST_FLAGS", "--log-level=3 --users", 1);
    ::setenv("VELTO_TEST_ADDED", "true", 1);
    EXPECT_EQ(seen("VELTO_TEST_FLAGS"), "--users");
    EXPECT_EQ(seen("VELTO_TEST_ADDED"), "unset");
    EXPECT_EQ(seen("HOME"), ::getenv("HOME"));
  }
  // Without it, children get the environment as it is.
  EXPECT_EQ(seen("VELTO_TEST_FLAGS"), "--log-level=3 --users");
  EXPECT_EQ(seen("VELTO_TEST_ADDED"), "true");
}

TEST(Programs, FixedPathsUnlessReplaced) {
  ::unsetenv("VELTO_OSASCRIPT");
  ::unsetenv("VELTO_SHORTCUTS");
  EXPECT_EQ(programs::osascript(), "/usr/bin/osascript");
  EXPECT_EQ(programs::shortcuts(), "/usr/bin/shortcuts");
  ::setenv("VELTO_SHORTCUTS", "/tmp/fake-shortcuts", 1);
  EXPECT_EQ(programs::shortcuts(), "/tmp/fake-shortcuts");
  ::setenv("VELTO_SHORTCUTS", "", 1);
  EXPECT_EQ(programs::shortcuts(), "/usr/bin/shortcuts");
  ::unsetenv("VELTO_SHORTCUTS");
}

TEST(Programs, PdfReaderLiesBesideTheRunningProgramUnlessReplaced) {
  const velto::testing_support::EnvGuard saved("VELTO_PDF_READER");
  ::unsetenv("VELTO_PDF_READER");
  EXPECT_EQ(programs::pdf_reader(),
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "velto-pdf-reader");
  ::setenv("VELTO_PDF_READER", "/tmp/reader", 1);
  EXPECT_EQ(programs::pdf_reader(), "/tmp/reader");
}

}  // namespace
}  // namespace platform
