// The window list, window pictures, the screen-capture grant, activation and input timing.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/events.hpp"
#include "platform/windows.hpp"
#include "platform/workspace.hpp"
#include "sim_fixture.hpp"

namespace platform::sim {
namespace {

class SimWindows : public FormScene {};

std::vector<std::int64_t> listed_numbers() {
  std::vector<std::int64_t> out;
  auto list = windows::copy_window_info();
  EXPECT_TRUE(list.has_value());
  for (const auto& w : *list) out.push_back(w.number.value_or(-1));
  return out;
}

TEST_F(SimWindows, ListFollowsTheOrderAndActivationBringsAnAppForward) {
  EXPECT_EQ(listed_numbers(), (std::vector<std::int64_t>{10, 20}));
  EXPECT_TRUE(workspace::activate(600));
  EXPECT_EQ(listed_numbers(), (std::vector<std::int64_t>{20, 10}));
  EXPECT_EQ(front_app(), "Mail");
  EXPECT_FALSE(workspace::activate(4242));

  set_window_list_error("window server unavailable");
  EXPECT_EQ(windows::copy_window_info().error(), "window server unavailable");
}

TEST_F(SimWindows, MissingEntriesAndOffScreenWindows) {
  ASSERT_TRUE(load_scene_text(R"({"apps": [
      {"name": null, "pid": 5, "activation_succeeds": false, "windows": [
        {"id": "a", "number": 1, "layer": null, "sharing": 0, "minimized": true},
        {"id": "b", "number": 2, "on_screen": false},
        {"id": "c", "number": 3, "title": "C", "owner_name": "Helper", "layer": 25}]}]})")
                  .has_value());
  auto list = windows::copy_window_info();
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  const auto& a = (*list)[0];
  EXPECT_FALSE(a.name.has_value());
  EXPECT_FALSE(a.owner_name.has_value());
  EXPECT_FALSE(a.layer.has_value());
  EXPECT_EQ(a.sharing_state, 0);
  EXPECT_EQ(a.minimized, true);
  const auto& c = (*list)[1];
  EXPECT_EQ(c.name, "C");
  EXPECT_EQ(c.owner_name, "Helper");
  EXPECT_EQ(c.layer, 25);
  EXPECT_FALSE(workspace::activate(5));
}

TEST_F(SimWindows, PicturesAreDrawnAtTheWindowsScaleAndRepeatExactly) {
  auto image = windows::create_image(10);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 1200u);
  EXPECT_EQ(image->height, 800u);
  ASSERT_EQ(image->rgba.size(), 1200u * 800u * 4u);
  auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    const auto* p = image->rgba.data() + (std::size_t{y} * image->width + x) * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  // The button "send" lies at (340, 140) points, (480, 80) pixels into the picture.
  EXPECT_NE(pixel(500, 100), pixel(700, 700));
  EXPECT_EQ(pixel(700, 700)[3], 255);
  EXPECT_EQ(windows::create_image(10)->rgba, image->rgba);
  EXPECT_EQ(windows::create_image(20)->width, 400u);

  EXPECT_FALSE(windows::create_image(99).has_value());
  set_capture_error("capture refused");
  EXPECT_EQ(windows::create_image(10).error(), "capture refused");
}

TEST_F(SimWindows, ScreenCaptureRequestsAreCountedWhileNotGranted) {
  EXPECT_TRUE(windows::preflight_screen_capture_access());
  EXPECT_TRUE(windows::request_screen_capture_access());
  EXPECT_EQ(screen_capture_requests(), 0);
  set_screen_recording(false);
  EXPECT_FALSE(windows::preflight_screen_capture_access());
  EXPECT_FALSE(windows::request_screen_capture_access());
  EXPECT_FALSE(windows::request_screen_capture_access());
  EXPECT_EQ(screen_capture_requests(), 2);
}

TEST_F(SimWindows, InputTimingAgesAndKeepsSpecialAnswers) {
  using events::EventType;
  ASSERT_TRUE(load_scene_text(R"({"seconds_since": {"left_mouse_down": 2.5, "key_down": "nan"}})")
                  .has_value());
  const double left = events::seconds_since_last(EventType::LeftMouseDown);
  EXPECT_GE(left, 2.5);
  EXPECT_LT(left, 60);
  EXPECT_TRUE(std::isnan(events::seconds_since_last(EventType::KeyDown)));
  EXPECT_EQ(events::seconds_since_last(EventType::RightMouseDown), INFINITY);
  set_seconds_since(EventType::RightMouseDown, 0);
  EXPECT_GE(events::seconds_since_last(EventType::RightMouseDown), 0);
  EXPECT_LT(events::seconds_since_last(EventType::RightMouseDown), 60);
}

TEST_F(SimWindows, OwnPidCanBeSet) {
  set_own_pid(700);
  EXPECT_EQ(workspace::own_pid(), 700);
  set_own_pid(kDefaultOwnPid);
}

}  // namespace
}  // namespace platform::sim
