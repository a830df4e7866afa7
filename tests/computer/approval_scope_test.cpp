// What an approval covers, end to end: velto-harness runs twice on one data folder, as the program
// would across a restart. The first run grants an app "Always allow"; the second, with every
// dialog answered "Deny", tries another app (or another kind of subject) under that grant.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop_test_support.hpp"
#include "support/file_text.hpp"
#include "support/harness_child.hpp"
#include "support/temp_dir.hpp"

namespace velto::computer {
namespace {

namespace fs = std::filesystem;
using testing::app_with_window;
using testing::element;
using testing::json;
using testing::placed;
using testing_support::read_file;

// One app with one window of the given title and size; `active` puts it in front.
json app_titled(std::string name, int pid, std::string title, int width, int height, bool active,
                json children = json::array()) {
  json app = app_with_window(std::move(name), pid, std::move(children), active);
  app["windows"][0]["title"] = title;
  app["windows"][0]["width"] = width;
  app["windows"][0]["height"] = height;
  app["windows"][0]["element"]["attrs"]["AXTitle"] = std::move(title);
  return app;
}

json command(std::string action, json args) {
  return {{"action", std::move(action)}, {"args", std::move(args)}};
}

struct Ran {
  std::vector<json> answers;  // one per command
  std::vector<json> dialogs;  // every dialog shown, in order
  json state;                 // the desktop at the end (--state-out)
};

class ApprovalScope : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"home", "data", "tmp"}) fs::create_directory(dir() / sub);
    fs::create_directory(dir() / "home" / "Documents");
    std::ofstream(dir() / "home" / "Documents" / "taxes.txt") << "income 1234";
  }

  const fs::path& dir() const { return dir_.path(); }
  // What the stand-ins for open, osascript and shortcuts were called with.
  std::string started() const {
    return fs::exists(dir() / "log") ? read_file(dir() / "log") : std::string();
  }

  // Runs the commands against the scene; every dialog is answered with `answer`.
  Ran run(const json& scene, const std::vector<json>& commands, const std::string& answer) {
    std::ofstream(dir() / "scene.json", std::ios::trunc) << scene.dump();
    const std::string d = dir().string();
    const auto ran = testing_support::run_harness(
        dir(), {"--scene", d + "/scene.json", "--answer", answer, "--state-out", d + "/state.json"},
        testing_support::harness_input(commands), testing_support::harness_env(dir()));
    EXPECT_EQ(ran.status, 0) << read_file(dir() / "err");
    Ran out;
    for (const std::string& line : ran.out) out.answers.push_back(json::parse(line));
    for (const std::string& line : ran.err) {
      if (line.starts_with("{")) out.dialogs.push_back(json::parse(line));
    }
    EXPECT_EQ(out.answers.size(), commands.size()) << read_file(dir() / "err");
    out.answers.resize(commands.size());
    out.state = json::parse(read_file(dir() / "state.json"));
    return out;
  }

  // The events of that type in a run's desktop log.
  static std::vector<json> logged(const Ran& run, std::string_view type) {
    std::vector<json> out;
    for (const json& event : run.state["events"]) {
      if (event.value("type", "") == type) out.push_back(event);
    }
    return out;
  }

 private:
  testing_support::TempDir dir_{"velto-approval-scope"};
};

std::string error_of(const json& answer) {
  EXPECT_EQ(answer.value("ok", true), false) << answer.dump();
  return answer.value("error", std::string());
}

// Whether the dialog asks to use the app of that name.
bool asks_for(const json& dialog, const std::string& app) {
  return dialog.value("message", "").find(" wants to use " + app + " on this computer.") !=
         std::string::npos;
}

TEST_F(ApprovalScope, AnAppsApprovalNeverReachesAnotherApp) {
  const json memo =
      placed(element("AXTextField", {{"AXTitle", "Transfer memo"}, {"AXValue", ""}}), "memo", 0, 0);
  const json secret = element("AXStaticText", {{"AXValue", "bank pin 4321"}});
  struct Case {
    const char* name;
    json first_scene;
    std::vector<json> first;  // answered "Always allow"
    json second_scene;
    std::vector<json> second;  // answered "Deny"
    std::vector<std::string> errors;
    const char* asked;  // the app each dialog of the second run names, if any
  };
  const Case cases[] = {
      {"a window chosen by its title is asked for as its owner's",
       {{"apps", {app_titled("Notes", 501, "Shopping", 400, 300, true)}}},
       {command("screenshot", {{"app", "Notes"}})},
       {{"apps",
         {app_titled("Bank", 700, "Statement notes - Account 1234", 1200, 800, true),
          app_titled("Notes", 501, "Shopping", 400, 300, false)}}},
       {command("screenshot", {{"app", "Notes"}})},
       {"DENIED"},
       "Bank"},
      {"an app found by a part of its name is asked for by its own name",
       {{"apps", {app_titled("Mail", 501, "Inbox", 800, 600, true)}}},
       {command("snapshot", {{"app", "Mail"}})},
       {{"apps", {app_titled("MailVault Passwords", 800, "Vault", 800, 600, true, {secret})}}},
       {command("snapshot", {{"app", "Mail"}}),
        command("type", {{"app", "Mail"}, {"text", "hello"}}),
        command("key", {{"app", "Mail"}, {"keys", "cmd+a"}})},
       {"DENIED", "DENIED", "DENIED"},
       "MailVault Passwords"},
      {"input for an app that cannot come to the front goes nowhere",
       {{"apps", {app_titled("Notes", 501, "Shopping", 400, 300, true)}}},
       {command("type", {{"app", "Notes"}, {"text", "x"}})},
       {{"apps",
         {app_titled("Bank", 700, "Transfers", 1200, 800, true, {memo}),
          [] {
            json notes = app_titled("Notes", 501, "Shopping", 400, 300, false);
            notes["activation_succeeds"] = false;
            return notes;
          }()}},
        {"focus", {{"app", "Bank"}, {"element", "memo"}}}},
       {command("type", {{"app", "Notes"}, {"text", "pay 500 to X"}, {"submit", true}}),
        command("key", {{"app", "Notes"}, {"keys", "enter"}}),
        command("screenshot", {{"app", "Notes"}}), command("click_at", {{"x", 10}, {"y", 10}}),
        command("scroll", {{"app", "Notes"}}),
        command("drag", {{"app", "Notes"}, {"path", {{1, 1}, {20, 20}}}})},
       {"\"Notes\" is not in front (\"Bank\" is), so no input was sent.",
        "\"Notes\" is not in front (\"Bank\" is), so no input was sent.", "",
        "\"Notes\" is not in front (\"Bank\" is), so no input was sent.",
        "\"Notes\" is not in front (\"Bank\" is), so no input was sent.",
        "\"Notes\" is not in front (\"Bank\" is), so no input was sent."},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir() / "data");
    const Ran granted = run(c.first_scene, c.first, "Always allow");
    for (const json& answer : granted.answers) EXPECT_TRUE(answer.value("ok", false)) << answer;

    const Ran tried = run(c.second_scene, c.second, "Deny");
    for (std::size_t i = 0; i < c.errors.size(); ++i) {
      if (c.errors[i].empty()) {
        EXPECT_TRUE(tried.answers[i].value("ok", false)) << tried.answers[i];
      } else {
        EXPECT_EQ(error_of(tried.answers[i]), c.errors[i]);
      }
    }
    EXPECT_EQ(tried.dialogs.size(), c.asked ? c.second.size() : 0u);
    for (const json& dialog : tried.dialogs) EXPECT_TRUE(asks_for(dialog, c.asked)) << dialog;
    for (const char* type : {"text", "key_down", "mouse_down", "scroll", "press"}) {
      EXPECT_TRUE(logged(tried, type).empty()) << type;
    }
    EXPECT_EQ(tried.state["front_app"], c.second_scene["apps"][0]["name"]);
  }
}

TEST_F(ApprovalScope, TextNeverReachesAPasswordFieldThroughModifiers) {
  json password = placed(
      element("AXTextField",
              {{"AXSubrole", "AXSecureTextField"}, {"AXTitle", "Password"}, {"AXValue", ""}}),
      "password", 0, 0);
  const json scene = {{"apps", {app_titled("Notes", 501, "Login", 400, 300, true, {password})}},
                      {"focus", {{"app", "Notes"}, {"element", "password"}}}};
  (void)run(scene, {command("snapshot", {{"app", "Notes"}})}, "Always allow");

  // A few of each kind (the whole rule is tested with the key parser).
  std::vector<json> keys;
  const std::vector<std::string> refused = {"shift+h", "shift+1", "alt+e", "cmd+v", "enter"};
  const std::vector<std::string> allowed = {"cmd+a", "shift+tab"};
  for (const auto& spec : refused) keys.push_back(command("key", {{"keys", spec}}));
  for (const auto& spec : allowed) keys.push_back(command("key", {{"keys", spec}}));
  const Ran tried = run(scene, keys, "Deny");
  EXPECT_TRUE(tried.dialogs.empty());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i < refused.size()) {
      EXPECT_EQ(error_of(tried.answers[i]), "SECURE_FIELD") << refused[i];
    } else {
      EXPECT_EQ(tried.answers[i]["result"]["pressed"], allowed[i - refused.size()]);
    }
  }
  // Only the allowed combinations were pressed.
  std::vector<std::string> pressed;
  for (const json& event : logged(tried, "key_down")) pressed.push_back(event["key"]);
  EXPECT_EQ(pressed, (std::vector<std::string>{"command", "a", "shift", "tab"}));
  EXPECT_TRUE(logged(tried, "text").empty());
}

TEST_F(ApprovalScope, MatchingByAPartOfTheNameOrATitleStillWorksForTheApprovedApp) {
  const json scene = {{"apps",
                       {app_titled("Mail", 501, "Inbox - Work", 800, 600, true),
                        app_titled("Calendar", 502, "Week", 400, 300, false)}}};
  const Ran granted =
      run(scene,
          {command("snapshot", {{"app", " mai "}}), command("snapshot", {{"app", "Calc"}}),
           command("type", {{"app", "Calc"}, {"text", "x"}})},
          "Always allow");
  EXPECT_EQ(granted.answers[0]["result"]["app"], "Mail");
  EXPECT_EQ(error_of(granted.answers[1]),
            "App \"Calc\" is not running. Open it with user_computer_open first.");
  EXPECT_EQ(error_of(granted.answers[2]), "App \"Calc\" is not running.");
  ASSERT_EQ(granted.dialogs.size(), 1u);  // none for an app that is not running
  EXPECT_TRUE(asks_for(granted.dialogs[0], "Mail")) << granted.dialogs[0];
  EXPECT_EQ(read_file(dir() / "data" / "computer-approvals.json"), "[\n  \"mail\"\n]");

  const Ran again = run(scene,
                        {command("screenshot", {{"app", "work"}}),
                         command("key", {{"app", "MAIL"}, {"keys", "cmd+n"}}),
                         command("click_at", {{"x", 5}, {"y", 5}})},
                        "Deny");
  EXPECT_EQ(again.answers[0]["result"]["app"], "Mail");
  EXPECT_EQ(again.answers[0]["result"]["window"], "Inbox - Work");
  EXPECT_EQ(again.answers[1]["result"]["pressed"], "cmd+n");
  EXPECT_EQ(again.answers[2]["result"]["clickedAt"], json::parse("[5.0, 5.0]"));
  EXPECT_TRUE(again.dialogs.empty());
}

TEST_F(ApprovalScope, AnAppGrantNeverStandsForAnotherKindOfGrant) {
  struct Case {
    const char* subject;  // the name of an app that the first run always allows
    json own_kind;        // the same subject asked for as its own kind
  };
  const Case cases[] = {
      {"files in ~/Documents", command("read_file", {{"path", "~/Documents/taxes.txt"}})},
      {"change files in ~/Documents",
       command("write_file", {{"path", "~/Documents/new.txt"}, {"content", "x"}})},
      {"your web browser", command("open", {{"target", "https://example.com"}})},
      {"shortcut:x", command("run_shortcut", {{"name", "x"}})},
      {"applescript:notes",
       command("run_script", {{"language", "applescript"},
                              {"script", "tell application \"Notes\" to activate"}})},
  };
  json scene = {{"apps", json::array()}};
  std::vector<json> as_apps;
  std::vector<json> as_own_kind;
  int pid = 501;
  for (const Case& c : cases) {
    scene["apps"].push_back(app_titled(c.subject, pid, "Window", 400, 300, pid == 501));
    ++pid;
    as_apps.push_back(command("snapshot", {{"app", c.subject}}));
    as_own_kind.push_back(c.own_kind);
  }
  as_apps.push_back(command("open", {{"target", "Your Web Browser"}}));
  const Ran granted = run(scene, as_apps, "Always allow");
  for (std::size_t i = 0; i < as_apps.size(); ++i) {
    const std::string subject = i < std::size(cases) ? cases[i].subject : "Your Web Browser";
    EXPECT_EQ(error_of(granted.answers[i]),
              "\"" + subject +
                  "\" is no app's name: names of that form stand for approvals of files, the "
                  "web browser or scripts.");
  }
  EXPECT_TRUE(granted.dialogs.empty());

  const Ran tried = run(scene, as_own_kind, "Deny");
  for (const json& answer : tried.answers) EXPECT_EQ(error_of(answer), "DENIED");
  EXPECT_EQ(tried.dialogs.size(), std::size(cases));
  EXPECT_FALSE(fs::exists(dir() / "home" / "Documents" / "new.txt"));
  EXPECT_EQ(started(), "");
}

}  // namespace
}  // namespace velto::computer
