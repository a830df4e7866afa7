#include "computer/macos/element_actions.hpp"

#include "computer/macos/after_state.hpp"
#include "computer/macos/snapshot.hpp"
#include "desktop_test_support.hpp"
#include "platform/workspace.hpp"

namespace velto::computer::macos {
namespace {

using testing::app_with_window;
using testing::DesktopTest;
using testing::element;
using testing::form_scene;
using testing::json;
using testing::take_snapshot;
namespace sim = platform::sim;

class MacosElementActions : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    load(form_scene());
    ASSERT_TRUE(take_snapshot("Notes", snap));
    sim::clear_event_log();
  }
  void TearDown() override {
    snap = {};
    EXPECT_EQ(sim::outstanding_references(), 0);
    DesktopTest::TearDown();
  }
  void focus(const char* id) {
    auto focused =
        platform::ax::set_attribute_value(sim::element(id), "AXFocused", platform::ax::Value{true});
    ASSERT_EQ(focused, platform::ax::Error::Success);
    sim::clear_event_log();
  }
  Snapshot snap;
};

TEST_F(MacosElementActions, ClickPressesThroughAccessibility) {
  auto result = click(snap, 3, false, false);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, (json{{"button", "left"}, {"clicked", 3}, {"double", false}}));
  EXPECT_EQ(events({"action"}).size(), 1u);
  EXPECT_TRUE(events({"mouse_down"}).empty());
}

TEST_F(MacosElementActions, ClickFallsBackToTheCentre) {
  ASSERT_TRUE(click(snap, 5, false, false));
  auto downs = events({"mouse_down"});
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0]["x"], 35);   // 10 + 51 / 2, cut toward zero
  EXPECT_EQ(downs[0]["y"], 215);  // 200 + 31 / 2
  EXPECT_EQ(downs[0]["button"], "left");

  EXPECT_EQ(click(snap, 6, false, false).error().message,
            "That element has no position on screen.");
  EXPECT_EQ(click(snap, 7, false, false).error().message,
            "ref 7 is not in the latest snapshot. Take a new user_computer_snapshot.");
}

TEST_F(MacosElementActions, RightClickShowsTheMenuOrClicksTheRightButton) {
  auto result = click(snap, 4, true, true);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (json{{"button", "right"}, {"clicked", 4}, {"double", true}}));
  ASSERT_EQ(events({"action"}).size(), 1u);
  EXPECT_EQ(events({"action"})[0]["action"], "AXShowMenu");
  EXPECT_TRUE(events({"mouse_down"}).empty());

  ASSERT_TRUE(click(snap, 3, true, false));  // AXShowMenu fails on Save
  auto downs = events({"mouse_down"});
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0]["button"], "right");
}

TEST_F(MacosElementActions, DoubleClickNeverPresses) {
  ASSERT_TRUE(click(snap, 3, false, true));
  EXPECT_TRUE(events({"action"}).empty());
  auto downs = events({"mouse_down"});
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0]["click_count"], 1);
  EXPECT_EQ(downs[1]["click_count"], 2);
  EXPECT_EQ(pauses(), std::vector<int>{60});
}

TEST_F(MacosElementActions, SynthesizedClicksAreMadeOnlyWhileTheSnapshotsAppIsInFront) {
  snap = {};
  json scene = form_scene();
  scene["apps"].push_back(testing::app_with_window("Bank", 700, json::array(), false));
  load(scene);
  ASSERT_TRUE(take_snapshot("Notes", snap));
  ASSERT_TRUE(platform::workspace::activate(700));  // Bank's window now covers the point
  sim::clear_event_log();

  const JsonResult not_in_front =
      std::unexpected(fail("\"Notes\" is not in front (\"Bank\" is), so no input was sent."));
  EXPECT_EQ(click(snap, 5, false, false), not_in_front);  // AXPress refused
  EXPECT_EQ(click(snap, 3, false, true), not_in_front);   // a double click
  EXPECT_EQ(click(snap, 3, true, false), not_in_front);   // AXShowMenu refused
  EXPECT_TRUE(events({"mouse_down", "mouse_moved"}).empty());

  // Accessibility actions reach the element itself, wherever its window is.
  EXPECT_TRUE(click(snap, 3, false, false));
  EXPECT_TRUE(click(snap, 4, true, false));
  EXPECT_EQ(events({"action"}).size(), 2u);
}

TEST_F(MacosElementActions, TypeIntoARefFocusesItAndCountsCharacters) {
  auto result = type_text(snap, 1, "h\xC3\xA9llo", false);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, (json{{"submitted", false}, {"typed", 5}}));
  EXPECT_EQ(sim::attribute("name", "AXValue"), "h\xC3\xA9llo");
  EXPECT_EQ(sim::focused_element(), "name");
}

TEST_F(MacosElementActions, TypingFallsBackToAClickAndToOneKeyPerCharacter) {
  json code =
      testing::placed(element("AXTextField", {{"AXTitle", "Code"}}), "code", 20, 40, 60, 20);
  code["settable"] = json::array();  // focusing it through accessibility is refused
  json hidden = element("AXTextField", {{"AXTitle", "Hidden"}});
  hidden["settable"] = json::array();
  load({{"apps", {app_with_window("Notes", 501, {code, hidden})}}});
  ASSERT_TRUE(take_snapshot("Notes", snap));
  sim::clear_event_log();
  sim::set_text_fast_path(false);

  auto typed = type_text(snap, 1, "a\xC3\xA9", true);
  ASSERT_TRUE(typed) << typed.error().message;
  EXPECT_EQ(*typed, (json{{"submitted", true}, {"typed", 2}}));
  auto downs = events({"mouse_down"});
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0]["x"], 50);
  EXPECT_EQ(downs[0]["y"], 50);
  std::vector<std::string> keys;
  for (const json& e : events({"key_down", "text"})) keys.push_back(e.value("key", "text"));
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "\xC3\xA9", "return"}));

  sim::clear_event_log();
  EXPECT_EQ(type_text(snap, 2, "x", false).error().message,
            "That element has no position on screen.");
  EXPECT_TRUE(events({"key_down", "text"}).empty());
}

TEST_F(MacosElementActions, SecureFieldsAreRefused) {
  EXPECT_EQ(type_text(snap, 2, "secret", false).error(), ComputerError::coded("SECURE_FIELD"));
  EXPECT_TRUE(events({"focus", "set", "text", "key_down"}).empty());  // refused before focusing

  focus("password");
  EXPECT_EQ(type_text(snap, std::nullopt, "secret", true).error(),
            ComputerError::coded("SECURE_FIELD"));
  EXPECT_EQ(press_keys("enter").error(), ComputerError::coded("SECURE_FIELD"));
  EXPECT_TRUE(events({"text", "key_down"}).empty());

  auto pressed = press_keys("cmd+a");
  ASSERT_TRUE(pressed) << pressed.error().message;
  EXPECT_EQ(*pressed, (json{{"pressed", "cmd+a"}}));
}

TEST_F(MacosElementActions, EmptyTextWithSubmitPressesReturnOnly) {
  focus("name");
  ASSERT_TRUE(type_text(snap, std::nullopt, "", true));
  auto keys = events({"key_down", "text"});
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0]["key"], "return");

  sim::clear_event_log();
  ASSERT_TRUE(type_text(snap, std::nullopt, "", false));
  EXPECT_TRUE(events({"key_down", "text"}).empty());
}

TEST_F(MacosElementActions, KeyCombinationsPressAndReleaseInOrder) {
  ASSERT_TRUE(press_keys(" CMD + cmd + V "));
  std::vector<std::string> seen;
  for (const json& e : events({"key_down", "key_up"})) {
    seen.push_back(e["type"].get<std::string>() + " " + e["key"].get<std::string>());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"key_down command", "key_down command", "key_down v",
                                            "key_up v", "key_up command", "key_up command"}));
  EXPECT_EQ(press_keys("f5").error().message, "Unknown key \"f5\".");
  EXPECT_EQ(press_keys("cmd+shift").error().message, "No key given.");
}

TEST_F(MacosElementActions, InputFailuresPassTheLibraryText) {
  sim::set_input_fault(sim::InputFault{"key", "key event refused", 1});
  EXPECT_EQ(press_keys("cmd+a").error().message, "key event refused");
  sim::set_input_fault(std::nullopt);
  // Closing the device let go of the modifier that was held when the key failed.
  auto keys = events({"key_down", "key_up"});
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1], (json{{"type", "key_up"}, {"key", "command"}}));

  // A modifier that cannot be pressed ends the combination: no key is typed without it.
  sim::clear_event_log();
  sim::set_input_fault(sim::InputFault{"key", "shift refused", 1, true});
  const JsonResult refused_shift = press_keys("cmd+shift+a");
  ASSERT_FALSE(refused_shift);
  EXPECT_EQ(refused_shift.error().message, "shift refused");
  keys = events({"key_down", "key_up"});
  EXPECT_EQ(keys, (std::vector<json>{{{"type", "key_down"}, {"key", "command"}},
                                     {{"type", "key_up"}, {"key", "command"}}}));

  sim::set_trusted(false);
  auto refused = press_keys("cmd+a");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("Input unavailable: "))
      << refused.error().message;
  EXPECT_FALSE(refused.error().code);
}

class MacosAfterState : public DesktopTest {};

TEST_F(MacosAfterState, DescribesTheFrontAppWindowAndFocus) {
  const std::string tail(160, 'v');
  json field =
      element("AXTextField", {{"AXTitle", std::string(200, 't')}, {"AXValue", "x" + tail}});
  field["id"] = "field";
  load({{"apps", {app_with_window("Notes", 501, {field})}},
        {"focus", {{"app", "Notes"}, {"element", "field"}}}});
  EXPECT_EQ(after_state(), (json{{"front", "Notes"},
                                 {"window", "Notes Window"},
                                 {"focused",
                                  {{"role", "AXTextField"},
                                   {"label", std::string(160, 't') + "\u2026"},
                                   {"value", "\u2026" + tail}}}}));

  field["attrs"]["AXValue"] = tail;
  field["attrs"]["AXSubrole"] = "AXSecureTextField";
  json other = field;
  other["id"] = "other";
  other["attrs"].erase("AXSubrole");
  load({{"apps", {app_with_window("Notes", 501, {field, other})}},
        {"focus", {{"app", "Notes"}, {"element", "other"}}}});
  EXPECT_EQ(after_state()["focused"]["value"], tail);  // exactly 160: unchanged
  load({{"apps", {app_with_window("Notes", 501, {field, other})}},
        {"focus", {{"app", "Notes"}, {"element", "field"}}}});
  EXPECT_EQ(after_state()["focused"]["value"], nullptr);
  EXPECT_EQ(after_state()["focused"]["role"], "AXTextField");

  load(json::object());
  EXPECT_EQ(after_state(), (json{{"front", nullptr}}));
  EXPECT_EQ(sim::outstanding_references(), 0);
}

}  // namespace
}  // namespace velto::computer::macos
