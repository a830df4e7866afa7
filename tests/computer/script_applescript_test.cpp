#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "computer/script/applescript.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"

namespace velto::computer::script {
namespace {

using Names = std::vector<std::string>;

TEST(AppleScriptSize, BlankAndOverlongScriptsFail) {
  EXPECT_TRUE(check_size(std::string(3000, 'a')));
  std::string wide;  // 3000 characters of two bytes each
  for (int i = 0; i < 3000; ++i) wide += "\xC3\xA9";
  EXPECT_TRUE(check_size(wide));

  const auto too_long = check_size(std::string(3001, 'a'));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(),
            ComputerError::message_only(
                "The script is longer than 3000 characters. Split it into smaller steps."));
  for (const char* blank : {"", " \n\t\r\n", "\xE3\x80\x80"}) {
    const auto result = check_size(blank);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ComputerError::message_only("script is required."));
  }
}

TEST(AppleScriptTargets, FindsEachFullApplicationNameOnce) {
  struct Case {
    std::string script;
    Names targets;
    bool broad;
  } cases[] = {
      {"tell application \"Safari\" to activate\ntell APPLICATION \"SAFARI\" to quit",
       {"Safari"},
       false},
      {"tell Application \"safari\" to activate\ntell application \"Safari\" to quit",
       {"safari"},
       false},
      {"tell application \"Safari\" to activate\ntell application \"Mail\" to activate",
       {"Safari", "Mail"},
       true},
      {"display dialog \"hello\"", {}, true},
      {"tell application \"Safari\" to do shell script \"ls\"", {"Safari"}, true},
      {"tell application \"Finder\" to DO Shell SCRIPT \"ls\"", {"Finder"}, true},
      {"tell application \"Finder\"\ntell process \"Dock\" of System Events", {"Finder"}, true},
      {"tell application \"Notes\" to run script \"x\"", {"Notes"}, true},
      {"tell application \"Notes\" to load script file \"x\"", {"Notes"}, true},
      {"tell application \"Notes\" to store script x in \"y\"", {"Notes"}, true},
      {"tell application \"Terminal\" to do script \"osascript -e 1\"", {"Terminal"}, true},
      {"tell application \"  Safari Technology Preview \" to activate",
       {"Safari Technology Preview"},
       false},
      {"tell application \"   \" to activate\ntell application \"Mail\" to quit", {"Mail"}, false},
      {"tell application \"Mail\" to quit\ntell application \"Safari to activate", {"Mail"}, false},
      {"tell application \"Safari to activate\ntell application \"Mail\" to quit",
       {"Safari to activate\ntell application"},
       false},
      {"tell app \"Safari\" to activate", {}, true},
      {"tell application  \"Safari\" to activate", {}, true},
      {"tell application id \"com.apple.Safari\" to activate", {}, true},
      {"tell application \"\xC3\x89tude\"\ntell application \"\xC3\xA9tude\"",
       {"\xC3\x89tude", "\xC3\xA9tude"},
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(applescript_targets(c.script), c.targets) << c.script;
    EXPECT_EQ(applescript_is_broad(c.script), c.broad) << c.script;
  }
}

class AppleScriptRun : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VELTO_OSASCRIPT", VELTO_TEST_DATA_DIR "/script/fake-osascript", 1);
    ::setenv("FAKE_LOG", log_path().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VELTO_OSASCRIPT");
    ::unsetenv("FAKE_LOG");
  }
  std::filesystem::path log_path() const { return dir_.path() / "log"; }
  std::string log() const { return testing_support::read_file(log_path()); }

  testing_support::TempDir dir_{"velto-applescript"};
};

TEST_F(AppleScriptRun, PassesTheScriptAsOneArgumentAndReturnsItsResult) {
  const JsonResult result = run_applescript("return 42");
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, (util::Json{{"ok", true}, {"output", "42"}}));

  ASSERT_TRUE(run_applescript("tell application \"Safari\"\n  activate\nend tell"));
  EXPECT_EQ(log(), "-e\nreturn 42\n-e\ntell application \"Safari\"\n  activate\nend tell\n");
}

TEST_F(AppleScriptRun, RefusedAutomationIsCoded) {
  const JsonResult result = run_applescript("tell application \"Mail\" to get -1743");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ComputerError::coded("AUTOMATION_PERMISSION_MISSING"));
}

TEST_F(AppleScriptRun, SyntaxErrorComesFromStandardError) {
  const JsonResult result = run_applescript("syntax error here");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            ComputerError::message_only("The script failed: 0:6: syntax error: Expected end of "
                                        "line but found identifier. (-2741)"));
}

TEST_F(AppleScriptRun, MissingToolCannotStart) {
  ::setenv("VELTO_OSASCRIPT", "/nonexistent/osascript", 1);
  const JsonResult result = run_applescript("return 1");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "Could not start the script: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace velto::computer::script
