#include "computer/args.hpp"
#include "computer/open_target.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "support/env_guard.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"

namespace velto::computer {
namespace {

using util::Json;

Json parse(const char* text) {
  return *util::parse_json(text);
}

using RefRead = Result<std::optional<std::uint32_t>>;

TEST(Args, NonObjectArgumentsHaveNoArguments) {
  for (const char* text : {"null", "[1,2]", "\"ref\"", "5", "true"}) {
    SCOPED_TRACE(text);
    const Json args = parse(text);
    EXPECT_FALSE(str_arg(args, "ref"));
    EXPECT_EQ(ref_arg(args), RefRead(std::nullopt));
    EXPECT_FALSE(num_arg(args, "x"));
    EXPECT_FALSE(flag_arg(args, "double"));
    EXPECT_FALSE(button_is_right(args));
    EXPECT_EQ(points_arg(args).error().message, "path is required: [[x,y], [x,y], \u2026].");
  }
}

TEST(Args, TextIsUsedAsSentButBlankIsAbsent) {
  const Json args = parse(R"({"a":"  word ","b":" \t\u3000","c":5,"d":"","e":null})");
  EXPECT_EQ(str_arg(args, "a"), "  word ");
  EXPECT_FALSE(str_arg(args, "b"));
  EXPECT_FALSE(str_arg(args, "c"));
  EXPECT_FALSE(str_arg(args, "d"));
  EXPECT_FALSE(str_arg(args, "e"));
  EXPECT_FALSE(str_arg(args, "missing"));
  EXPECT_EQ(any_str_arg(args, "d"), "");
  EXPECT_EQ(any_str_arg(args, "b"), " \t\u3000");
}

TEST(Args, NumbersAndFlags) {
  const Json args = parse(R"({"i":-3,"u":18446744073709551615,"f":2.5,"s":"7","t":true,"n":1})");
  EXPECT_EQ(num_arg(args, "i"), -3.0);
  EXPECT_EQ(num_arg(args, "u"), 18446744073709551615.0);
  EXPECT_EQ(num_arg(args, "f"), 2.5);
  EXPECT_FALSE(num_arg(args, "s"));
  EXPECT_TRUE(flag_arg(args, "t"));
  EXPECT_FALSE(flag_arg(args, "n"));
  EXPECT_FALSE(flag_arg(args, "missing"));
}

TEST(Args, RefReader) {
  // A number that is no whole number from 1 to 4294967295 is refused, never rounded or clamped
  // into the number of another element.
  const RefRead not_a_ref = std::unexpected(fail(kNotARef));
  struct Case {
    const char* args;
    RefRead ref;
  } cases[] = {
      {R"({"ref":1})", 1u},
      {R"({"ref":3.0})", 3u},
      {R"({"ref":4294967295})", 4294967295u},
      {R"({"ref":1.9})", not_a_ref},
      {R"({"ref":0.5})", not_a_ref},
      {R"({"ref":0})", not_a_ref},
      {R"({"ref":-3})", not_a_ref},
      {R"({"ref":1e10})", not_a_ref},
      {R"({"ref":4294967296})", not_a_ref},
      {R"({"ref":18446744073709551617})", not_a_ref},
      {R"({"ref":"2"})", std::nullopt},
      {R"({"ref":true})", std::nullopt},
      {R"({"ref":null})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(ref_arg(parse(c.args)), c.ref);
  }
}

TEST(Args, OnlyExactRightIsTheRightButton) {
  EXPECT_TRUE(button_is_right(parse(R"({"button":"right"})")));
  for (const char* text : {R"({"button":"Right"})", R"({"button":" right"})",
                           R"({"button":"right "})", R"({"button":"left"})", R"({})"}) {
    EXPECT_FALSE(button_is_right(parse(text))) << text;
  }
}

Json path_of(std::size_t n) {
  Json path = Json::array();
  for (std::size_t i = 0; i < n; ++i) path.push_back({i, i * 2.5});
  return Json{{"path", path}};
}

TEST(Args, DragPath) {
  auto ok = points_arg(path_of(500));
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->size(), 500u);
  EXPECT_EQ((*ok)[3], (ScreenPixel{3, 7.5}));

  // Too many points is refused before any point is read, even a malformed one.
  Json long_path = path_of(501);
  long_path["path"][0] = "junk";
  EXPECT_EQ(points_arg(long_path).error().message, "path has more than 500 points.");

  EXPECT_EQ(points_arg(parse(R"({"path":[]})"))->size(), 0u);
  for (const char* bad : {R"({"path":[[1,2],[3]]})", R"({"path":[[1,2],[3,"4"]]})",
                          R"({"path":[[1,2],[3,4,5]]})", R"({"path":[[1,2],{"x":1}]})"}) {
    EXPECT_EQ(points_arg(parse(bad)).error().message, "Each path point must be [x, y].") << bad;
  }
  EXPECT_EQ(points_arg(parse(R"({"path":{"x":1}})")).error().message,
            "path is required: [[x,y], [x,y], \u2026].");
}

class Classify : public ::testing::Test {
 protected:
  testing_support::EnvGuard home_{"HOME"};
  testing_support::EnvGuard profile_{"USERPROFILE"};
};

TEST_F(Classify, Targets) {
  setenv("HOME", "/home/ada", 1);
  struct Case {
    const char* target;
    OpenTarget expected;
  } cases[] = {
      {"  Notes \n", {OpenTarget::App, "Notes"}},
      {"https://example.com/a b", {OpenTarget::Url, "https://example.com/a b"}},
      {" http://x ", {OpenTarget::Url, "http://x"}},
      {"HTTPS://EXAMPLE.COM", {OpenTarget::Path, "HTTPS://EXAMPLE.COM"}},
      {"mailto:ada@example.com", {OpenTarget::App, "mailto:ada@example.com"}},
      {"~/Documents", {OpenTarget::Path, "/home/ada/Documents"}},
      {"~", {OpenTarget::App, "~"}},
      {"docs/report.txt", {OpenTarget::Path, "docs/report.txt"}},
      {"C:\\Users", {OpenTarget::Path, "C:\\Users"}},
      {"/Applications", {OpenTarget::Path, "/Applications"}},
      {"   ", {OpenTarget::App, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(classify(c.target), c.expected);
  }
}

TEST_F(Classify, HomeFolderFallbacks) {
  setenv("HOME", "/home/ada/", 1);
  EXPECT_EQ(classify("~/x").text, "/home/ada//x");  // joined as they are

  unsetenv("HOME");
  setenv("USERPROFILE", "/profile", 1);
  EXPECT_EQ(classify("~/x").text, "/profile/x");

  setenv("HOME", "/bad\xff", 1);  // not valid Unicode
  EXPECT_EQ(classify("~/x").text, "/profile/x");

  unsetenv("USERPROFILE");
  EXPECT_EQ(classify("~/x"), (OpenTarget{OpenTarget::Path, "~/x"}));
}

}  // namespace
}  // namespace velto::computer

namespace velto::computer {
namespace {

// A stand-in for the system `open` command that records its arguments, then runs the shell
// code of a control file (how it ends).
class OpenWithOs : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto script = dir_.path() / "open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '"
                          << (dir_.path() / "args").string() << "'\n. '"
                          << (dir_.path() / "end").string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ending("exit 0");
    ::setenv("VELTO_OPENER", script.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("VELTO_OPENER"); }
  void ending(const char* code) { std::ofstream(dir_.path() / "end") << code << "\n"; }
  std::string args() const { return testing_support::read_file(dir_.path() / "args"); }
  testing_support::TempDir dir_{"velto-open"};
};

TEST_F(OpenWithOs, PassesTheTargetAndReadsTheExitStatus) {
  ASSERT_TRUE(open_with_os({OpenTarget::App, "Notes"}));
  EXPECT_EQ(args(), "-a\nNotes\n");
  ASSERT_TRUE(open_with_os({OpenTarget::Url, "https://example.com"}));
  EXPECT_EQ(args(), "https://example.com\n");
  ASSERT_TRUE(open_with_os({OpenTarget::Path, "/tmp/a b"}));
  EXPECT_EQ(args(), "/tmp/a b\n");
  ASSERT_TRUE(open_with_os(classify("-n/notes.txt")));  // never taken for an option
  EXPECT_EQ(args(), "./-n/notes.txt\n");

  const auto refused =
      ComputerError::message_only("Could not open that. Check the app name or path.");
  ending("exit 1");
  EXPECT_EQ(open_with_os({OpenTarget::App, "No Such App"}).error(), refused);
  ending("kill -9 $$");  // ended by a signal
  EXPECT_EQ(open_with_os({OpenTarget::App, "Notes"}).error(), refused);
  ::setenv("VELTO_OPENER", (dir_.path() / "missing").c_str(), 1);
  EXPECT_EQ(open_with_os({OpenTarget::App, "Notes"}).error(), refused);
}

}  // namespace
}  // namespace velto::computer
