#include "computer/macos/snapshot.hpp"

#include "desktop_test_support.hpp"

namespace velto::computer::macos {
namespace {

using testing::app_with_window;
using testing::DesktopTest;
using testing::element;
using testing::json;
using testing::take_snapshot;
using testing::with_children;
namespace sim = platform::sim;

class MacosSnapshot : public DesktopTest {
 protected:
  // Whatever path a test took, no element reference outlives the snapshot that holds it.
  void TearDown() override {
    snap = {};
    EXPECT_EQ(sim::outstanding_references(), 0);
    DesktopTest::TearDown();
  }
  // The listing lines of a snapshot result.
  std::vector<std::string> lines(const JsonResult& result) {
    std::vector<std::string> out;
    if (!result) {
      ADD_FAILURE() << result.error().message;
      return out;
    }
    std::string text = (*result)["elements"];
    if (text.empty()) return out;
    std::size_t start = 0;
    while (true) {
      auto end = text.find('\n', start);
      out.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return out;
  }
  Snapshot snap;
};

json button(const std::string& title) {
  return element("AXButton", {{"AXTitle", title}});
}

json buttons(int count, const std::string& prefix = "b") {
  json list = json::array();
  for (int i = 0; i < count; ++i) list.push_back(button(prefix + std::to_string(i)));
  return list;
}

TEST_F(MacosSnapshot, ListsElementsInTheLineFormat) {
  const std::string long_label(200, 'L');
  std::string long_value;
  for (int i = 0; i < 161; ++i) long_value += "\xC3\xA9";  // 161 characters, 322 bytes
  json tree = {
      element("AXTextField", {{"AXTitle", "Name"}, {"AXValue", "Ada"}, {"AXFocused", true}}),
      element("AXCheckBox", {{"AXTitle", "Remember me"}, {"AXValue", 1}}),
      element("AXButton", {{"AXDescription", "Close"}, {"AXEnabled", false}}),
      element("AXButton", {{"AXTitle", "  "}, {"AXDescription", "Desc"}, {"AXEnabled", "no"}}),
      element("AXSearchField", {{"AXPlaceholderValue", "Search"}, {"AXValue", 0.5}}),
      element("AXAXButton", {{"AXTitle", "Double"}}),  // classes go by the exact role
      element("AXStaticText", {{"AXValue", "Say \"hi\"\nthere"}}),
      element("AXStaticText"),
      element("AXImage", {{"AXTitle", long_label}}),
      element("AXGroup", {{"AXTitle", "never listed"}}),
      {{"attrs", {{"AXTitle", "no role"}}}},
      element("AXMenuBarItem"),
      element("AXTextArea", {{"AXValue", long_value}}),
  };
  load({{"apps", {app_with_window("Notes", 501, tree)}}});
  auto result = take_snapshot("notes", snap);
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)["app"], "Notes");
  EXPECT_EQ((*result)["window"], "Notes Window");
  EXPECT_EQ((*result)["truncated"], false);
  EXPECT_EQ((*result)["elements"],
            "[1] textfield \"Name\" = \"Ada\" (focused)\n"
            "[2] checkbox \"Remember me\" = \"1\"\n"
            "[3] button \"Close\" (disabled)\n"
            "[4] button \"Desc\"\n"
            "[5] searchfield \"Search\" = \"0.5\"\n"
            "[6] statictext = \"Say \"hi\"\nthere\"\n"
            "[7] image \"" +
                std::string(160, 'L') +
                "\u2026\"\n"
                "[8] menubaritem\n"
                "[9] textarea = \"" +
                long_value.substr(0, 320) + "\u2026\"");
  EXPECT_EQ(snap.app, "Notes");
  EXPECT_EQ(snap.refs.size(), 9u);
  EXPECT_EQ(sim::messaging_timeout(501), 3.0f);
  snap = {};
  EXPECT_EQ(sim::outstanding_references(), 0);
}

TEST(RoleText, DropsEveryLeadingAXAndLowerCases) {
  EXPECT_EQ(role_text("AXTextField"), "textfield");
  EXPECT_EQ(role_text("AXMenuBarItem"), "menubaritem");
  EXPECT_EQ(role_text("AXAXButton"), "button");
  EXPECT_EQ(role_text("AxButton"), "axbutton");
  EXPECT_EQ(role_text(""), "");
}

TEST_F(MacosSnapshot, SecureFieldsAreListedWithoutTheirValue) {
  load({{"apps",
         {app_with_window(
             "Notes", 501,
             {element("AXTextField", {{"AXSubrole", "AXSecureTextField"},
                                      {"AXTitle", "Password"},
                                      {"AXValue", "hunter2"}}),
              element("AXSecureTextField", {{"AXTitle", "PIN"}, {"AXValue", "1234"}})})}}});
  EXPECT_EQ(
      lines(take_snapshot("Notes", snap)),
      (std::vector<std::string>{"[1] textfield \"Password\"", "[2] securetextfield \"PIN\""}));
}

TEST_F(MacosSnapshot, WalksBreadthFirstAndSkipsUnlistedElementsButNotTheirChildren) {
  json tree = {
      button("top0"),
      with_children(element("AXStaticText"), {button("under-text")}),
      with_children(element("AXGroup"), {with_children(button("mid"), {button("deep")})}),
      with_children({{"attrs", json::object()}}, {button("under-no-role")}),
      button("top1"),
  };
  load({{"apps", {app_with_window("Notes", 501, tree)}}});
  EXPECT_EQ(lines(take_snapshot("Notes", snap)),
            (std::vector<std::string>{"[1] button \"top0\"", "[2] button \"top1\"",
                                      "[3] button \"under-text\"", "[4] button \"mid\"",
                                      "[5] button \"under-no-role\"", "[6] button \"deep\""}));
}

TEST_F(MacosSnapshot, FailedReadsCountAsMissing) {
  json tree = {
      element("AXButton", {{"AXTitle", {{"error", true}}}, {"AXValue", {{"timeout", true}}}}),
      with_children({{"attrs", {{"AXRole", {{"timeout", true}}}}}}, {button("inner")}),
      element("AXButton", {{"AXTitle", "kids"}, {"AXChildren", {{"timeout", true}}}}),
  };
  load({{"apps", {app_with_window("Notes", 501, tree)}}});
  EXPECT_EQ(
      lines(take_snapshot("Notes", snap)),
      (std::vector<std::string>{"[1] button", "[2] button \"kids\"", "[3] button \"inner\""}));
}

TEST_F(MacosSnapshot, ExactlyFourHundredListedIsTruncated) {
  load({{"apps", {app_with_window("Notes", 501, buttons(400))}}});
  auto result = take_snapshot("Notes", snap);
  ASSERT_TRUE(result);
  EXPECT_EQ(lines(result).size(), 400u);
  EXPECT_EQ((*result)["truncated"], true);

  load({{"apps", {app_with_window("Notes", 501, buttons(399))}}});
  result = take_snapshot("Notes", snap);
  EXPECT_EQ((*result)["truncated"], false);
}

TEST_F(MacosSnapshot, MoreThanFourHundredKeepsTheFirstInBreadthFirstOrder) {
  // 300 buttons at depth 1, each with two children at depth 2.
  json tree = json::array();
  for (int i = 0; i < 300; ++i) {
    tree.push_back(with_children(button("top" + std::to_string(i)),
                                 buttons(2, "child" + std::to_string(i) + "-")));
  }
  load({{"apps", {app_with_window("Notes", 501, tree)}}});
  auto listed = lines(take_snapshot("Notes", snap));
  ASSERT_EQ(listed.size(), 400u);
  EXPECT_EQ(listed[299], "[300] button \"top299\"");
  EXPECT_EQ(listed[300], "[301] button \"child0-0\"");
  EXPECT_EQ(listed[399], "[400] button \"child49-1\"");
  EXPECT_EQ(snap.refs.size(), 400u);
  snap = {};
  EXPECT_EQ(sim::outstanding_references(), 0);
}

TEST_F(MacosSnapshot, ListsDownToDepthForty) {
  json chain = button("b45");
  for (int depth = 44; depth >= 1; --depth) {
    chain = with_children(button("b" + std::to_string(depth)), {chain});
  }
  load({{"apps", {app_with_window("Notes", 501, {chain})}}});
  auto listed = lines(take_snapshot("Notes", snap));
  ASSERT_EQ(listed.size(), 40u);
  EXPECT_EQ(listed.back(), "[40] button \"b40\"");
}

TEST_F(MacosSnapshot, WaitsOnlyWhenASettingWasChanged) {
  json notes = app_with_window("Notes", 501, {button("ok")});
  load({{"apps", {notes}}});
  ASSERT_TRUE(take_snapshot("Notes", snap));
  EXPECT_TRUE(pauses().empty());
  EXPECT_TRUE(events({"set"}).empty());

  notes["attrs"] = {{"AXManualAccessibility", true}, {"AXEnhancedUserInterface", "yes"}};
  load({{"apps", {notes}}});
  ASSERT_TRUE(take_snapshot("Notes", snap));
  EXPECT_EQ(pauses(), std::vector<int>{600});
  ASSERT_EQ(events({"set"}).size(), 1u);
  EXPECT_EQ(events({"set"})[0]["attribute"], "AXEnhancedUserInterface");

  // Writes that fail cause no wait.
  notes["attrs"] = json::object();
  notes["settable"] = json::array();
  load({{"apps", {notes}}});
  ASSERT_TRUE(take_snapshot("Notes", snap));
  EXPECT_EQ(pauses(), std::vector<int>{600});
}

TEST_F(MacosSnapshot, FailuresKeepThePreviousSnapshot) {
  json notes = app_with_window("Notes", 501, {button("ok"), button("cancel")});
  json bare = {{"name", "Calc"}, {"pid", 502}};
  load({{"apps", {notes, bare}}});
  ASSERT_TRUE(take_snapshot(std::nullopt, snap));  // the front app
  const auto kept = snap.refs;

  EXPECT_EQ(take_snapshot(" nope ", snap).error().message,
            "App \" nope \" is not running. Open it with user_computer_open first.");
  EXPECT_EQ(take_snapshot("calc", snap).error().message, "Calc has no open window.");
  sim::set_trusted(false);
  EXPECT_EQ(take_snapshot("Notes", snap).error(), ComputerError::coded("PERMISSION_MISSING"));
  EXPECT_EQ(sim::accessibility_prompts(), 1);
  EXPECT_EQ(snap.app, "Notes");
  EXPECT_EQ(snap.refs, kept);

  sim::set_trusted(true);
  load({{"apps", {bare}}});
  EXPECT_EQ(take_snapshot(std::nullopt, snap).error().message, "No app is in front.");
}

TEST_F(MacosSnapshot, FallsBackToTheMainWindow) {
  json notes = app_with_window("Notes", 501, {button("ok")});
  notes["main_window"] = notes["focused_window"];
  notes["focused_window"] = nullptr;
  notes["windows"][0]["element"]["attrs"].erase("AXTitle");
  notes["windows"][0]["title"] = nullptr;
  load({{"apps", {notes}}});
  auto result = take_snapshot("Notes", snap);
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)["window"], "");
  EXPECT_EQ((*result)["elements"], "[1] button \"ok\"");
}

}  // namespace
}  // namespace velto::computer::macos
