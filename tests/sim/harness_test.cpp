// velto-harness as a user runs it: a child process fed commands on standard input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/file_text.hpp"
#include "support/harness_child.hpp"
#include "support/temp_dir.hpp"
#include "util/json.hpp"

namespace velto {
namespace {

using testing_support::read_file;
using util::Json;

class Harness : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir_.path() / "home"); }

  // Runs the harness with the arguments and the input, with HOME and VELTO_DATA_DIR in the
  // test's folder.
  testing_support::HarnessRun run_harness(const std::vector<std::string>& args,
                                          const std::string& input) {
    return testing_support::run_harness(dir_.path(), args, input,
                                        {"HOME=" + (dir_.path() / "home").string(),
                                         "VELTO_DATA_DIR=" + (dir_.path() / "data").string()});
  }

  testing_support::TempDir dir_{"velto-harness-test"};
};

const std::string kScene = VELTO_TEST_DATA_DIR "/sim/form.json";

TEST_F(Harness, AnswersEachLineWithTheResultBodyOrAParseError) {
  const auto result =
      run_harness({"--scene", kScene}, R"({"id": "c1", "action": "apps", "expiresAt": 0})"
                                       "\n"
                                       R"(["c2", "Apps", null, "", 0])"
                                       "\n\n"
                                       "not json\n"
                                       R"({"id": "c3", "action": "apps"})"
                                       "\n");
  EXPECT_EQ(result.status, 0);
  ASSERT_EQ(result.out.size(), 4u);
  EXPECT_EQ(result.out[0], R"({"commandId":"c1","ok":true,"result":{"accessibility":true,"apps":[)"
                           R"({"front":false,"name":"Mail","windows":["Inbox"]},)"
                           R"({"front":true,"name":"Form","windows":["Sign up"]}]}})");
  EXPECT_EQ(result.out[1], R"({"commandId":"c2","error":"Unknown action \"Apps\".","ok":false})");
  EXPECT_EQ(result.out[2], R"({"parseError":"the line is not JSON"})");
  auto refused = util::parse_json(result.out[3]);
  ASSERT_TRUE(refused.has_value());
  ASSERT_TRUE(refused->contains("parseError"));
  EXPECT_NE((*refused)["parseError"].get<std::string>().find("expiresAt"), std::string::npos);
  EXPECT_TRUE(result.err.empty());
}

TEST_F(Harness, ApprovalDialogsGoToStandardErrorAndTheStateIsWritten) {
  const auto state_file = (dir_.path() / "state.json").string();
  const auto result =
      run_harness({"--scene", kScene, "--state-out", state_file},
                  R"({"id": "t1", "action": "type", "args": {"app": "form", "text": "ada"}, )"
                  R"("expiresAt": 0})"
                  "\n");
  EXPECT_EQ(result.status, 0);
  ASSERT_EQ(result.out.size(), 1u);
  auto body = util::parse_json(result.out[0]);
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ((*body)["commandId"], "t1");
  EXPECT_EQ((*body)["ok"], true) << result.out[0];
  EXPECT_EQ((*body)["result"]["typed"], 3);

  ASSERT_EQ(result.err.size(), 1u);
  auto dialog = util::parse_json(result.err[0]);
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ((*dialog)["title"], "Allow computer use?");
  EXPECT_EQ((*dialog)["buttons"], Json::array({"Allow for now", "Always allow", "Deny"}));
  EXPECT_TRUE((*dialog)["kind"].is_string());

  auto state = util::parse_json(read_file(state_file));
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ((*state)["elements"]["email"]["AXValue"], "ada");
  EXPECT_EQ((*state)["front_app"], "Form");
  EXPECT_EQ((*state)["prompts"]["accessibility"], 0);
}

TEST_F(Harness, ADialogThatFailsToShowDeniesTheCommand) {
  const auto result =
      run_harness({"--scene", kScene, "--answer", "fail"},
                  R"({"id": "k1", "action": "key", "args": {"app": "Form", "keys": "a"}, )"
                  R"("expiresAt": 0})"
                  "\n");
  EXPECT_EQ(result.status, 0);
  ASSERT_EQ(result.out.size(), 1u);
  EXPECT_EQ(result.out[0], R"({"commandId":"k1","error":"DENIED","ok":false})");
  EXPECT_EQ(result.err.size(), 1u);
}

TEST_F(Harness, HelpAndBadArguments) {
  auto help = run_harness({"--help"}, "");
  EXPECT_EQ(help.status, 0);
  std::string text;
  for (const auto& line : help.out) text += line + "\n";
  for (const char* word : {"--scene", "--answer", "--state-out", "VELTO_DATA_DIR", "parseError"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(run_harness({"--scnee", kScene}, "").status, 2);
  auto bad_scene = run_harness({"--scene", VELTO_TEST_DATA_DIR "/sim/missing.json"}, "");
  EXPECT_EQ(bad_scene.status, 2);
  ASSERT_EQ(bad_scene.err.size(), 1u);
  EXPECT_EQ(bad_scene.err[0].rfind("[harness] ", 0), 0u);
}

}  // namespace
}  // namespace velto
