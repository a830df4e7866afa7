// velto-harness as a user runs it: a child process fed commands on standard input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
                                          const std::string& input,
                                          std::vector<std::string> env = {}) {
    env.push_back("HOME=" + (dir_.path() / "home").string());
    env.push_back("VELTO_DATA_DIR=" + (dir_.path() / "data").string());
    return testing_support::run_harness(dir_.path(), args, input, std::move(env));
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
  // Every option, and every environment variable the harness reads.
  for (const char* word : {"--scene", "--answer", "--state-out", "parseError", "HOME",
                           "VELTO_DATA_DIR", "VELTO_SIM_SCENE", "VELTO_OPENER", "VELTO_OSASCRIPT",
                           "VELTO_SHORTCUTS", "TMPDIR", "PATH"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(run_harness({"--scnee", kScene}, "").status, 2);
}

TEST_F(Harness, ASceneThatCannotBeLoadedIsRefusedFromTheOptionAndTheEnvironmentAlike) {
  const auto folder = dir_.path() / "scenes";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "not-json.json") << "{\"apps\": [";
  std::ofstream(folder / "shape.json") << R"({"apps": [{"name": "Notes", "pid": "501"}]})";
  const std::string missing = (folder / "missing.json").string();
  const struct {
    std::string scene;
    std::string error;
  } cases[] = {
      {missing, "cannot read the scene " + missing + ": No such file or directory"},
      {folder.string(), "the scene " + folder.string() + " is a folder"},
      {(folder / "not-json.json").string(),
       "the scene " + (folder / "not-json.json").string() + " is not JSON"},
      {(folder / "shape.json").string(),
       "the scene " + (folder / "shape.json").string() + ": /apps/0/pid: "},
  };
  const std::string command = R"({"id": "a1", "action": "apps", "expiresAt": 0})"
                              "\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    const auto by_option = run_harness({"--scene", c.scene}, command);
    const auto by_environment = run_harness({}, command, {"VELTO_SIM_SCENE=" + c.scene});
    for (const auto* run : {&by_option, &by_environment}) {
      EXPECT_EQ(run->status, 2);
      EXPECT_TRUE(run->out.empty());
      ASSERT_EQ(run->err.size(), 1u);
      EXPECT_EQ(run->err[0].rfind("[harness] " + c.error, 0), 0u) << run->err[0];
    }
    EXPECT_EQ(by_option.err, by_environment.err);
  }
  // A scene that loads from the environment is the desktop the commands see.
  const auto loaded = run_harness({}, command, {"VELTO_SIM_SCENE=" + kScene});
  EXPECT_EQ(loaded.status, 0);
  ASSERT_EQ(loaded.out.size(), 1u);
  EXPECT_NE(loaded.out[0].find("\"Sign up\""), std::string::npos) << loaded.out[0];
}

TEST_F(Harness, TheDefaultDataFolderIsMadeInTmpWithoutTmpdir) {
  const std::string command = R"({"id": "a1", "action": "apps", "expiresAt": 0})"
                              "\n";
  const std::string home = "HOME=" + (dir_.path() / "home").string();
  const std::string missing = (dir_.path() / "missing").string();
  const struct {
    std::vector<std::string> env;
    int status;
    std::string err;
  } cases[] = {
      {{home}, 0, ""},
      {{home, "TMPDIR="}, 0, ""},
      {{home, "TMPDIR=" + missing},
       2,
       "[harness] cannot make a temporary folder in " + missing + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.back());
    // Without VELTO_DATA_DIR, unlike the fixture's runs.
    const auto run = testing_support::run_harness(dir_.path(), {"--scene", kScene}, command, c.env);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out.size(), c.status == 0 ? 1u : 0u);
    EXPECT_EQ(run.err, c.err.empty() ? std::vector<std::string>{} : std::vector{c.err});
  }
}

TEST_F(Harness, AnAnswerNoDialogOffersIsRefusedWithTheLabelsThatAre) {
  for (const char* label : {"allow for now", "Allow", "OK", ""}) {
    SCOPED_TRACE(label);
    const auto result = run_harness({"--scene", kScene, "--answer", label}, "");
    EXPECT_EQ(result.status, 2);
    ASSERT_EQ(result.err.size(), 1u);
    for (const char* valid :
         {"\"Allow for now\"", "\"Always allow\"", "\"Deny\"", "\"Run\"", "fail"}) {
      EXPECT_NE(result.err[0].find(valid), std::string::npos) << result.err[0];
    }
  }
  for (const char* label : {"Allow for now", "Always allow", "Deny", "Run", "fail"}) {
    EXPECT_EQ(run_harness({"--scene", kScene, "--answer", label}, "").status, 0) << label;
  }
}

}  // namespace
}  // namespace velto
