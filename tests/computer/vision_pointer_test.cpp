#include <gtest/gtest.h>

#include "computer/vision/pointer.hpp"
#include "vision_test_support.hpp"

namespace velto::computer::vision {
namespace {

using vision_testing::json;

// A 1440 x 900 point window at (100, 50) shown as a 1280 x 800 screenshot.
const LastShot kRetina{"Notes", 100, 50, 1.125, 1280, 800};
// A screenshot at one pixel per point with its window at the origin.
const LastShot kPlain{"Notes", 0, 0, 1, 1280, 800};

class VisionPointer : public vision_testing::VisionDesktop {
 protected:
  void SetUp() override {
    VisionDesktop::SetUp();
    load({{"apps", json::array({vision_testing::app("Notes", 501, true, json::array())})}});
  }
  static std::vector<std::pair<std::string, std::pair<int, int>>> moves() {
    std::vector<std::pair<std::string, std::pair<int, int>>> out;
    for (const json& e : input_events()) {
      const std::string type = e["type"];
      if (type.ends_with("_moved") || type.ends_with("_dragged")) {
        out.push_back({type, {e["x"].get<int>(), e["y"].get<int>()}});
      }
    }
    return out;
  }
};

TEST_F(VisionPointer, ClickMapsThePixelAndReportsItAsPassed) {
  const auto clicked = click_at(kRetina, false, false, 640, 400);
  ASSERT_TRUE(clicked) << clicked.error().message;
  EXPECT_EQ(*clicked, json::parse(R"({"button":"left","clickedAt":[640.0,400.0],"double":false})"));
  const auto events = input_events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["type"], "mouse_moved");
  EXPECT_EQ(events[0]["x"], 820);
  EXPECT_EQ(events[0]["y"], 500);
  EXPECT_EQ(events[1]["type"], "mouse_down");
  EXPECT_EQ(events[1]["click_count"], 1);
  EXPECT_EQ(events[2]["type"], "mouse_up");
  EXPECT_TRUE(pauses().empty());
}

TEST_F(VisionPointer, DoubleRightClickIsTwoClicksSixtyMillisecondsApart) {
  const auto clicked = click_at(kPlain, true, true, 12.5, 40);
  ASSERT_TRUE(clicked) << clicked.error().message;
  EXPECT_EQ((*clicked)["button"], "right");
  EXPECT_EQ((*clicked)["clickedAt"], json::parse("[12.5, 40.0]"));
  EXPECT_EQ((*clicked)["double"], true);
  const auto downs = events_of("mouse_down");
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0]["button"], "right");
  EXPECT_EQ(downs[0]["click_count"], 1);
  EXPECT_EQ(downs[1]["click_count"], 2);
  EXPECT_EQ(pauses(), std::vector<int>{60});
}

TEST_F(VisionPointer, PixelOutsideTheShotSendsNothing) {
  const auto clicked = click_at(kPlain, false, false, -0.1, 10);
  ASSERT_FALSE(clicked);
  EXPECT_EQ(clicked.error().message, "(-0.1, 10) is outside the last screenshot (1280x800).");
  const auto far_edge = click_at(kRetina, false, false, 1280, 800);
  ASSERT_TRUE(far_edge);
  ASSERT_FALSE(input_events().empty());
  EXPECT_EQ(input_events()[0]["x"], 100 + 1440);
  EXPECT_EQ(input_events()[0]["y"], 50 + 900);
}

TEST_F(VisionPointer, InputUnavailableWhenNotTrusted) {
  platform::sim::set_trusted(false);
  const auto clicked = click_at(kPlain, false, false, 10, 10);
  ASSERT_FALSE(clicked);
  EXPECT_TRUE(clicked.error().message.starts_with("Input unavailable: "));
  EXPECT_FALSE(clicked.error().code);
  EXPECT_TRUE(input_events().empty());
}

TEST_F(VisionPointer, DragWalksInStepsOfSixPointsWithTheButtonDown) {
  const auto dragged = drag(kPlain, {{0, 0}, {13, 0}, {13, 0}});
  ASSERT_TRUE(dragged) << dragged.error().message;
  EXPECT_EQ(*dragged, json::parse(R"({"dragged":3})"));
  using Move = std::pair<std::string, std::pair<int, int>>;
  EXPECT_EQ(moves(), (std::vector<Move>{{"mouse_moved", {0, 0}},
                                        {"left_mouse_dragged", {4, 0}},
                                        {"left_mouse_dragged", {9, 0}},
                                        {"left_mouse_dragged", {13, 0}},
                                        {"left_mouse_dragged", {13, 0}}}));
  const auto events = input_events();
  EXPECT_EQ(events[1]["type"], "mouse_down");
  EXPECT_EQ(events.back()["type"], "mouse_up");
  EXPECT_EQ(pauses(), (std::vector<int>{6, 6, 6, 6}));
}

TEST_F(VisionPointer, DragRefusesShortPathsAndBadPointsBeforeAnyInput) {
  EXPECT_EQ(drag(kPlain, {{1, 1}}).error().message, "A drag needs at least 2 points.");
  EXPECT_EQ(drag(kPlain, {{1, 1}, {2, 2}, {2000, 2}}).error().message,
            "(2000, 2) is outside the last screenshot (1280x800).");
  EXPECT_TRUE(input_events().empty());
}

TEST_F(VisionPointer, FailedDragMoveStillReleasesTheButton) {
  // The first move (to the start) succeeds, the first step of the walk fails.
  platform::sim::set_input_fault(platform::sim::InputFault{"move", "mouse is stuck", 1});
  const auto dragged = drag(kPlain, {{0, 0}, {100, 0}});
  ASSERT_FALSE(dragged);
  EXPECT_EQ(dragged.error().message, "mouse is stuck");
  const auto events = input_events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["type"], "mouse_up");
  EXPECT_TRUE(pauses().empty());
}

TEST_F(VisionPointer, ScrollClampsTheAmountAndMovesOnlyWithShotAndPoint) {
  struct Case {
    std::string direction;
    std::int32_t amount;
    std::string axis;
    int lines;
  } cases[] = {{"down", 0, "vertical", 1},
               {"up", 100, "vertical", -30},
               {"left", 7, "horizontal", -7},
               {"right", -4, "horizontal", 1}};
  for (const auto& c : cases) {
    platform::sim::clear_event_log();
    const auto scrolled = scroll(kPlain, std::nullopt, c.direction, c.amount);
    ASSERT_TRUE(scrolled) << scrolled.error().message;
    EXPECT_EQ((*scrolled)["scrolled"], c.direction);
    EXPECT_EQ((*scrolled)["amount"], std::abs(c.lines));
    const auto events = input_events();
    ASSERT_EQ(events.size(), 1u) << c.direction;  // no point: no move
    EXPECT_EQ(events[0]["axis"], c.axis);
    EXPECT_EQ(events[0]["lines"], c.lines);
  }
  // A point without a shot is ignored.
  platform::sim::clear_event_log();
  ASSERT_TRUE(scroll(std::nullopt, ScreenPixel{10, 10}, "down", 5));
  EXPECT_EQ(input_events().size(), 1u);
  // With both, the pointer goes there first.
  platform::sim::clear_event_log();
  ASSERT_TRUE(scroll(kRetina, ScreenPixel{640, 400}, "down", 5));
  ASSERT_EQ(input_events().size(), 2u);
  EXPECT_EQ(input_events()[0]["x"], 820);
}

TEST_F(VisionPointer, WrongScrollDirectionFailsAfterTheMove) {
  const auto scrolled = scroll(kPlain, ScreenPixel{5, 6}, "Down", 3);
  ASSERT_FALSE(scrolled);
  EXPECT_EQ(scrolled.error().message, "direction must be up, down, left or right (got \"Down\").");
  const auto events = input_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["type"], "mouse_moved");
  EXPECT_EQ(events[0]["x"], 5);
}

}  // namespace
}  // namespace velto::computer::vision
