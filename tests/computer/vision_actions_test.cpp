#include <gtest/gtest.h>

#include <limits>

#include "computer/decorate.hpp"
#include "computer/dispatcher.hpp"
#include "computer/screen_actions.hpp"
#include "vision_test_support.hpp"

namespace velto::computer {
namespace {

using vision_testing::json;

constexpr const char* kNotice =
    "The attached screenshot shows the window AFTER this action. Check it before the next step.";

class VisionActions : public vision_testing::VisionDesktop {
 protected:
  void SetUp() override {
    VisionDesktop::SetUp();
    load({{"apps", json::array({vision_testing::app(
                       "Notes", 501, true,
                       {vision_testing::window("w", 11, "List", 100, 50, 1440, 900, 2)})})}});
  }

  JsonResult run_command(std::string action, json args) {
    Command command{"c1", std::move(action), std::move(args), "Ada", 0};
    return run(app_.handle(), command);
  }

  std::size_t dialogs() { return app_.framework().dialogs_shown().size(); }
  void deny_dialogs() {
    app_.framework().set_dialog_answerer(
        [](const platform::MessageDialog&) -> platform::DialogAnswer { return "Deny"; });
  }
  static std::size_t activations() { return events_of("activate").size(); }

  vision_testing::LoopingApp app_;
};

TEST_F(VisionActions, ScreenshotStoresTheGeometryThatTheNextClickUses) {
  const auto shot = run_command("screenshot", {{"app", "notes"}});
  ASSERT_TRUE(shot) << shot.error().message;
  EXPECT_FALSE(shot->contains("after"));
  EXPECT_EQ((*shot)["width"], 1280);
  EXPECT_EQ(app_.state().last_shot.copy(), (LastShot{"Notes", 100, 50, 1.125, 1280, 800}));

  platform::sim::clear_event_log();
  const auto clicked = run_command("click_at", {{"x", 640}, {"y", 400}});
  ASSERT_TRUE(clicked) << clicked.error().message;
  EXPECT_EQ((*clicked)["clickedAt"], json::parse("[640.0, 400.0]"));
  EXPECT_EQ((*clicked)["after"], kNotice);
  EXPECT_EQ((*clicked)["width"], 1280);
  EXPECT_EQ((*clicked)["height"], 800);
  EXPECT_EQ((*clicked)["image"]["mimeType"], "image/jpeg");
  EXPECT_FALSE(clicked->contains("window"));
  const auto downs = events_of("mouse_down");
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0]["x"], 820);
  EXPECT_EQ(downs[0]["y"], 500);
  EXPECT_EQ(activations(), 1u);
}

TEST_F(VisionActions, ChecksBeforeApprovalAskNothing) {
  const auto no_shot = run_command("click_at", {{"x", 1}, {"y", 1}});
  ASSERT_FALSE(no_shot);
  EXPECT_EQ(no_shot.error().message, "Take a user_computer_screenshot first.");
  *app_.state().last_shot.lock() = LastShot{"Notes", 0, 0, 1, 100, 100};
  EXPECT_EQ(run_command("click_at", {{"x", "5"}, {"y", 5}}).error().message, "x is required.");
  EXPECT_EQ(run_command("click_at", json::array()).error().message, "x is required.");
  EXPECT_EQ(run_command("click_at", {{"x", 5}}).error().message, "y is required.");
  EXPECT_EQ(dialogs(), 0u);
  EXPECT_EQ(activations(), 0u);

  platform::sim::reset();  // no app in front
  for (const char* action : {"screenshot", "scroll"}) {
    *app_.state().last_shot.lock() = std::nullopt;
    EXPECT_EQ(run_command(action, nullptr).error().message, "No app is in front.") << action;
  }
  EXPECT_EQ(dialogs(), 0u);
}

TEST_F(VisionActions, DragChecksComeAfterApprovalAndActivation) {
  const auto no_shot = run_command("drag", {{"app", "Notes"}, {"path", {{1, 1}, {2, 2}}}});
  ASSERT_FALSE(no_shot);
  EXPECT_EQ(no_shot.error().message,
            "Take a user_computer_screenshot first; drag points are screenshot pixels.");
  EXPECT_EQ(dialogs(), 1u);
  EXPECT_EQ(activations(), 1u);

  ASSERT_TRUE(run_command("screenshot", {{"app", "Notes"}}));
  json too_long = json::array();
  for (int i = 0; i < 501; ++i) too_long.push_back({10, 10});
  const auto refused = run_command("drag", {{"path", too_long}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "path has more than 500 points.");
  EXPECT_EQ(activations(), 2u);
  EXPECT_TRUE(events_of("mouse_down").empty());

  too_long.erase(too_long.end() - 1);
  const auto dragged = run_command("drag", {{"path", too_long}});
  ASSERT_TRUE(dragged) << dragged.error().message;
  EXPECT_EQ((*dragged)["dragged"], 500);
  EXPECT_EQ((*dragged)["after"], kNotice);
  EXPECT_EQ(events_of("left_mouse_dragged").size(), 499u);
}

TEST_F(VisionActions, DeniedApprovalLeavesTheAppWhereItWas) {
  deny_dialogs();
  for (const char* action : {"screenshot", "drag", "scroll"}) {
    const auto result = run_command(action, {{"app", "Notes"}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ComputerError::coded("DENIED")) << action;
  }
  EXPECT_EQ(activations(), 0u);
  EXPECT_FALSE(app_.state().last_shot.copy());
}

TEST_F(VisionActions, ScrollAmountIsCutToThirtyTwoBits) {
  struct Case {
    json amount;
    std::int32_t want;
  } cases[] = {{7.9, 7},
               {"7", 5},
               {-2.5, -2},
               {1e12, std::numeric_limits<std::int32_t>::max()},
               {-1e12, std::numeric_limits<std::int32_t>::min()},
               {nullptr, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(scroll_amount_arg({{"amount", c.amount}}), c.want) << c.amount;
  }
  EXPECT_EQ(scroll_amount_arg(json::array()), 5);
}

TEST_F(VisionActions, ScrollUsesTheAppOfTheStoredShotAndItsPoint) {
  ASSERT_TRUE(run_command("screenshot", {{"app", "Notes"}}));
  platform::sim::clear_event_log();
  const auto only_x = run_command("scroll", {{"x", 640}, {"amount", 7.9}});
  ASSERT_TRUE(only_x) << only_x.error().message;
  EXPECT_EQ((*only_x)["amount"], 7);
  EXPECT_EQ((*only_x)["scrolled"], "down");
  EXPECT_TRUE(events_of("mouse_moved").empty());  // no point without both numbers
  ASSERT_EQ(events_of("scroll").size(), 1u);
  EXPECT_EQ(events_of("scroll")[0]["lines"], 7);

  platform::sim::clear_event_log();
  ASSERT_TRUE(
      run_command("scroll", {{"x", 640}, {"y", 400}, {"direction", "up"}, {"amount", 1e12}}));
  ASSERT_EQ(events_of("mouse_moved").size(), 1u);
  EXPECT_EQ(events_of("mouse_moved")[0]["x"], 820);
  EXPECT_EQ(events_of("scroll")[0]["lines"], -30);
}

TEST_F(VisionActions, RefusedScreenRecordingAfterADragKeepsItsResultAndTheOldShot) {
  // A stored shot that differs from what a new capture of the window would give.
  const LastShot earlier{"Notes", 100, 50, 1.0, 1000, 700};
  *app_.state().last_shot.lock() = earlier;
  platform::sim::set_screen_recording(false);
  const auto dragged = run_command("drag", {{"path", {{0, 0}, {10, 0}}}});
  ASSERT_TRUE(dragged) << dragged.error().message;
  EXPECT_EQ(*dragged, json::parse(R"({"dragged":2})"));
  EXPECT_EQ(app_.state().last_shot.copy(), earlier);
  EXPECT_EQ(events_of("left_mouse_dragged").size(), 2u);
}

TEST_F(VisionActions, ScreenshotAfterStoresTheShotEvenForAValueThatIsNotAnObject) {
  const auto value = with_screenshot_after(app_.handle(), "Notes", JsonResult(json(5)));
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, json(5));
  ASSERT_TRUE(app_.state().last_shot.copy());
  EXPECT_EQ(app_.state().last_shot.copy()->width, 1280u);

  const auto failed = with_screenshot_after(
      app_.handle(), "Notes", JsonResult(std::unexpected(ComputerError::message_only("no"))));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "no");
}

TEST_F(VisionActions, ScreenshotAfterShowsOnlyAWindowOfTheAppActedOn) {
  // Notes's own window is too small to capture; Bank's title holds the name.
  load({{"apps",
         json::array({vision_testing::app("Notes", 501, true,
                                          {vision_testing::window("n", 11, "List", 0, 0, 79, 79)}),
                      vision_testing::app(
                          "Bank", 700, false,
                          {vision_testing::window("b", 12, "Notes on loans", 0, 0, 800, 600)})})}});
  const auto value = with_screenshot_after(app_.handle(), "Notes", JsonResult(json::object()));
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, json::object());
  EXPECT_FALSE(app_.state().last_shot.copy());

  // A part of a name or a title is no app's own window either.
  for (const char* name : {"Note", "Notes on loans"}) {
    EXPECT_EQ(*with_screenshot_after(app_.handle(), name, JsonResult(json::object())),
              json::object());
  }
  EXPECT_FALSE(app_.state().last_shot.copy());
}

}  // namespace
}  // namespace velto::computer
