// The accessibility actions end to end: the command harness runs as a child process against a
// sim scene, as the service's commands would reach the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop_test_support.hpp"
#include "support/file_text.hpp"
#include "support/harness_child.hpp"
#include "support/temp_dir.hpp"

namespace velto::computer {
namespace {

using testing::json;

class HarnessActions : public ::testing::Test {
 protected:
  void SetUp() override {
    json scene = testing::form_scene();
    scene["apps"][0]["active"] = false;
    scene["apps"].push_back({{"name", "Safari"}, {"pid", 600}, {"active", true}});
    scene["focus"] = {{"app", "Safari"}};
    std::ofstream(dir_.path() / "scene.json") << scene.dump();
  }

  // Runs the harness over the commands; answers come back one per command.
  std::vector<json> run(const std::vector<json>& commands, const std::string& answer) {
    std::string input;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      input += json{{"id", "c" + std::to_string(i + 1)},
                    {"expiresAt", 0},
                    {"action", commands[i][0]},
                    {"args", commands[i][1]}}
                   .dump() +
               "\n";
    }
    const auto ran =
        testing_support::run_harness(dir_.path(),
                                     {"--scene", (dir_.path() / "scene.json").string(), "--answer",
                                      answer, "--state-out", (dir_.path() / "state.json").string()},
                                     input, {"HOME=" + dir_.path().string()});
    EXPECT_EQ(ran.status, 0) << read("err");
    std::vector<json> answers;
    for (const std::string& line : ran.out) answers.push_back(json::parse(line));
    EXPECT_EQ(answers.size(), commands.size()) << read("out");
    state_ = json::parse(read("state.json"));
    return answers;
  }
  std::string read(const char* name) { return testing_support::read_file(dir_.path() / name); }
  // Logged events whose type is `type`.
  std::vector<json> logged(std::string_view type) {
    std::vector<json> out;
    for (const json& event : state_["events"]) {
      if (event.value("type", "") == type) out.push_back(event);
    }
    return out;
  }
  std::size_t dialogs() {
    std::size_t n = 0;
    for (const std::string& line : testing_support::lines_of(dir_.path() / "err")) {
      n += line.starts_with("{");
    }
    return n;
  }

  testing_support::TempDir dir_{"velto-harness-actions"};
  json state_;
};

TEST_F(HarnessActions, ClickTypeAndKey) {
  const auto answers = run(
      {
          {"click", {{"ref", 1}}},
          {"snapshot", {{"app", "notes"}}},
          {"click", {{"ref", 0}}},
          {"click", {{"ref", 0.5}}},
          {"click", {{"ref", 3.0}}},
          {"click", {{"ref", 4}, {"button", "right"}}},
          {"click", {{"ref", 3}, {"double", true}}},
          {"type", {{"ref", 2}, {"text", "pw"}}},
          {"type", {{"ref", 1}, {"text", "h\xC3\xA9llo"}}},
          {"click", {{"ref", 2}}},
          {"key", {{"keys", "enter"}}},
          {"key", {{"keys", "cmd+a"}}},
      },
      "Allow for now");
  ASSERT_EQ(answers.size(), 12u);
  EXPECT_EQ(answers[0], (json{{"commandId", "c1"},
                              {"ok", false},
                              {"error", "Take a user_computer_snapshot first."}}));
  EXPECT_EQ(answers[1]["result"]["app"], "Notes");
  for (int i : {2, 3}) {
    EXPECT_EQ(answers[i], (json{{"commandId", "c" + std::to_string(i + 1)},
                                {"ok", false},
                                {"error", "ref must be a whole number from 1 to 4294967295."}}));
  }
  EXPECT_EQ(answers[4]["result"]["clicked"], 3);
  EXPECT_EQ(answers[4]["result"]["after"]["front"], "Notes");
  EXPECT_EQ(answers[5]["result"]["button"], "right");
  EXPECT_EQ(answers[6]["result"]["double"], true);
  EXPECT_EQ(answers[7]["error"], "SECURE_FIELD");
  EXPECT_EQ(answers[8]["result"]["typed"], 5);
  EXPECT_EQ(answers[8]["result"]["after"]["focused"]["value"], "h\xC3\xA9llo");
  EXPECT_TRUE(answers[9]["ok"]);
  EXPECT_EQ(answers[10]["error"], "SECURE_FIELD");
  EXPECT_EQ(answers[11]["result"]["pressed"], "cmd+a");
  EXPECT_EQ(dialogs(), 1u);  // Notes, allowed for now

  // One AXPress (ref 3.0) and one AXShowMenu; the double click synthesized two clicks.
  std::vector<std::string> actions;
  for (const json& e : logged("action")) actions.push_back(e["action"]);
  EXPECT_EQ(actions, (std::vector<std::string>{"AXPress", "AXShowMenu"}));
  std::vector<int> counts;
  for (const json& e : logged("mouse_down")) counts.push_back(e["click_count"]);
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 1}));
}

TEST_F(HarnessActions, RefusedApprovalsLeaveTheAppWhereItWas) {
  const auto answers = run(
      {
          {"type", {{"app", "Notes"}, {"text", "x"}}},
          {"key", {{"app", "Notes"}, {"keys", "a"}}},
          {"snapshot", nullptr},
      },
      "Deny");
  ASSERT_EQ(answers.size(), 3u);
  for (const json& answer : answers) EXPECT_EQ(answer["error"], "DENIED");
  EXPECT_EQ(dialogs(), 3u);
  EXPECT_TRUE(logged("activate").empty());
  EXPECT_TRUE(logged("key_down").empty());
  EXPECT_EQ(state_["front_app"], "Safari");
}

}  // namespace
}  // namespace velto::computer
