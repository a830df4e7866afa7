// velto-harness as a user runs it: a child process fed commands on standard input.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "util/json.hpp"

extern char** environ;

namespace velto {
namespace {

namespace fs = std::filesystem;
using util::Json;

struct Outcome {
  int status = -1;
  std::vector<std::string> out;
  std::vector<std::string> err;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Harness : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velto-harness-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "home");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the harness with the arguments and the input, with HOME and VELTO_DATA_DIR in the
  // test's folder.
  Outcome run_harness(const std::vector<std::string>& args, const std::string& input) {
    std::ofstream(dir_ / "in") << input;
    const std::string program = VELTO_BINARY_DIR "/tools/velto-harness/velto-harness";
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text{"HOME=" + (dir_ / "home").string(),
                                      "VELTO_DATA_DIR=" + (dir_ / "data").string(),
                                      "PATH=/usr/bin:/bin"};
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, (dir_ / "in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, (dir_ / "out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, (dir_ / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int started =
        posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&files);
    Outcome result;
    if (started != 0) {
      ADD_FAILURE() << "cannot start " << program;
      return result;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = lines_of(dir_ / "out");
    result.err = lines_of(dir_ / "err");
    return result;
  }

  fs::path dir_;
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
  const auto state_file = (dir_ / "state.json").string();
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
