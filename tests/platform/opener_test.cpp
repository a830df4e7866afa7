#include "platform/opener.hpp"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/programs.hpp"
#include "support/env_guard.hpp"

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
