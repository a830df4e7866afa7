// Synthetic input over the sim desktop: clicks press or focus what lies under the pointer, typed
// text lands in the focused element, click counts follow the double-click interval.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/input.hpp"
#include "platform/workspace.hpp"
#include "sim_fixture.hpp"

namespace platform::sim {
namespace {

using input::Button;
using input::Device;
using input::Direction;
using input::NamedKey;
using nlohmann::json;

class SimInput : public FormScene {
 protected:
  static Device open() {
    auto device = Device::open();
    EXPECT_TRUE(device.has_value());
    return std::move(*device);
  }
  static void click_at(Device& device, std::int32_t x, std::int32_t y) {
    ASSERT_TRUE(device.move_to(x, y).has_value());
    ASSERT_TRUE(device.button(Button::Left, Direction::Click).has_value());
  }
};

TEST_F(SimInput, ClickAtTheCentrePressesTheButton) {
  auto device = open();
  click_at(device, 380, 152);  // "send": (340, 140) + (80, 24) / 2
  EXPECT_EQ(events_of("press"), (std::vector<json>{{{"type", "press"}, {"element", "send"}}}));
  const auto downs = events_of("mouse_down");
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(
      downs[0],
      (json{
          {"type", "mouse_down"}, {"button", "left"}, {"x", 380}, {"y", 152}, {"click_count", 1}}));
  EXPECT_EQ(focused_element(), "email");  // pressing a button leaves the focus
}

TEST_F(SimInput, APressThatEndsElsewhereIsNoClick) {
  auto device = open();
  ASSERT_TRUE(device.move_to(380, 152).has_value());
  ASSERT_TRUE(device.button(Button::Left, Direction::Press).has_value());
  ASSERT_TRUE(device.move_to(200, 250).has_value());
  ASSERT_TRUE(device.button(Button::Left, Direction::Release).has_value());
  EXPECT_TRUE(events_of("press").empty());
  ASSERT_EQ(events_of("left_mouse_dragged").size(), 1u);
  EXPECT_EQ(events_of("left_mouse_dragged")[0].at("dx"), -180);
}

TEST_F(SimInput, TypedTextLandsInTheFocusedField) {
  auto device = open();
  auto fast = device.text("ada@example.org");
  ASSERT_TRUE(fast.has_value());
  EXPECT_TRUE(*fast);
  EXPECT_EQ(attribute("email", "AXValue"), json("ada@example.org"));

  click_at(device, 270, 250);  // into "notes"
  EXPECT_EQ(focused_element(), "notes");
  EXPECT_EQ(attribute("email", "AXFocused"), json(false));
  set_text_fast_path(false);
  ASSERT_EQ(device.text("ignored"), false);
  for (char32_t c : std::u32string(U"hé")) {
    ASSERT_TRUE(device.key(c, Direction::Click).has_value());
  }
  ASSERT_TRUE(device.key(NamedKey::Return, Direction::Click).has_value());
  ASSERT_TRUE(device.key(NamedKey::Backspace, Direction::Click).has_value());
  ASSERT_TRUE(device.key(NamedKey::Backspace, Direction::Click).has_value());
  ASSERT_TRUE(device.key(NamedKey::Command, Direction::Press).has_value());
  ASSERT_TRUE(device.key(U'v', Direction::Click).has_value());  // a shortcut, not text
  EXPECT_EQ(attribute("notes", "AXValue"), json("xh"));
}

TEST_F(SimInput, ASecondClickWithinTheIntervalCountsTwo) {
  auto device = open();
  click_at(device, 380, 152);
  click_at(device, 380, 152);
  auto other = open();  // counted per device
  click_at(other, 380, 152);
  const auto downs = events_of("mouse_down");
  ASSERT_EQ(downs.size(), 3u);
  EXPECT_EQ(downs[0].at("click_count"), 1);
  EXPECT_EQ(downs[1].at("click_count"), 2);
  EXPECT_EQ(events_of("mouse_up")[1].at("click_count"), 2);
  EXPECT_EQ(downs[2].at("click_count"), 1);
}

TEST_F(SimInput, AClickAfterTheIntervalCountsOneAgain) {
  ASSERT_TRUE(load_scene_text(R"({"double_click_interval": 0.01})").has_value());
  EXPECT_EQ(input::double_click_interval(), 0.01);
  auto device = open();
  ASSERT_TRUE(device.button(Button::Right, Direction::Click).has_value());
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_TRUE(device.button(Button::Right, Direction::Click).has_value());
  const auto downs = events_of("mouse_down");
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[1].at("click_count"), 1);
}

TEST_F(SimInput, AClickOnAnotherAppsWindowActivatesIt) {
  auto device = open();
  click_at(device, 50, 50);  // "Inbox" of Mail, not covered by the form
  EXPECT_EQ(front_app(), "Mail");
  EXPECT_EQ(workspace::frontmost_application()->pid, 600);
}

TEST_F(SimInput, ClosingTheDeviceReleasesHeldKeys) {
  {
    auto device = open();
    ASSERT_TRUE(device.key(NamedKey::Command, Direction::Press).has_value());
    ASSERT_TRUE(device.key(NamedKey::Shift, Direction::Press).has_value());
    ASSERT_TRUE(device.key(NamedKey::Shift, Direction::Release).has_value());
    ASSERT_TRUE(device.key(NamedKey::Command, Direction::Press).has_value());
  }
  std::vector<std::string> ups;
  for (const auto& e : events_of("key_up")) ups.push_back(e.at("key"));
  EXPECT_EQ(ups, (std::vector<std::string>{"shift", "command", "command"}));
}

TEST_F(SimInput, AnUntrustedProgramCannotOpenADeviceAndIsPrompted) {
  set_trusted(false);
  auto device = Device::open();
  ASSERT_FALSE(device.has_value());
  EXPECT_FALSE(device.error().empty());
  EXPECT_EQ(accessibility_prompts(), 1);
}

TEST_F(SimInput, FaultsFailTheChosenEventsAfterSomeSucceed) {
  auto device = open();
  set_input_fault(InputFault{"key", "key event refused", 1});
  EXPECT_TRUE(device.key(U'a', Direction::Click).has_value());
  auto failed = device.key(U'b', Direction::Click);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "key event refused");
  EXPECT_TRUE(device.scroll(3, input::Axis::Vertical).has_value());
  EXPECT_EQ(events_of("scroll")[0].at("lines"), 3);
  set_input_fault(std::nullopt);
  EXPECT_TRUE(device.key(U'c', Direction::Click).has_value());
  EXPECT_EQ(attribute("email", "AXValue"), json("ac"));

  // A fault of one event only.
  set_input_fault(InputFault{"key", "key event refused", 0, true});
  EXPECT_FALSE(device.key(U'd', Direction::Click).has_value());
  EXPECT_TRUE(device.key(U'e', Direction::Click).has_value());
  EXPECT_EQ(attribute("email", "AXValue"), json("ace"));
}

}  // namespace
}  // namespace platform::sim
