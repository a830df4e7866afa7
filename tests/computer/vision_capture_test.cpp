#include <gtest/gtest.h>
#include <unistd.h>

#include "computer/vision/capture.hpp"
#include "support/jpeg_reader.hpp"
#include "util/base64.hpp"
#include "vision_test_support.hpp"

namespace velto::computer::vision {
namespace {

using vision_testing::app;
using vision_testing::json;
using vision_testing::window;

std::pair<int, int> jpeg_size(const json& value) {
  const auto jpeg = util::base64_decode(value["image"]["base64"].get<std::string>());
  EXPECT_TRUE(jpeg);
  if (!jpeg) return {};
  const auto decoded = testing_support::decode_jpeg(*jpeg);
  EXPECT_TRUE(decoded.ok);
  return {decoded.width, decoded.height};
}

class VisionCapture : public vision_testing::VisionDesktop {};

TEST_F(VisionCapture, RetinaWindowIsFittedAndMapsBackToPoints) {
  load({{"apps", json::array({app("Safari", 501, true,
                                  {window("w", 11, "Docs", 100, 50, 1440, 900, 2)})})}});
  const auto shot = capture("safari");
  ASSERT_TRUE(shot) << shot.error().message;
  EXPECT_EQ(shot->value["app"], "Safari");
  EXPECT_EQ(shot->value["window"], "Docs");
  EXPECT_EQ(shot->value["width"], 1280);
  EXPECT_EQ(shot->value["height"], 800);
  EXPECT_EQ(shot->value["image"]["mimeType"], "image/jpeg");
  EXPECT_EQ(jpeg_size(shot->value), std::make_pair(1280, 800));
  EXPECT_EQ(shot->shot, (LastShot{"Safari", 100, 50, 1.125, 1280, 800}));
  // Keys in sorted order, as every object the system writes.
  std::vector<std::string> keys;
  for (const auto& [key, _] : shot->value.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"app", "height", "image", "width", "window"}));
}

TEST_F(VisionCapture, OnePixelPerPointKeepsTheSize) {
  load({{"apps",
         json::array({app("Notes", 501, false, {window("w", 11, "", -20, 30, 800, 600, 1)})})}});
  const auto shot = capture("Notes");
  ASSERT_TRUE(shot) << shot.error().message;
  EXPECT_EQ(shot->shot, (LastShot{"Notes", -20, 30, 1.0, 800, 600}));
  EXPECT_EQ(shot->value["window"], "");
  EXPECT_EQ(jpeg_size(shot->value), std::make_pair(800, 600));
}

TEST_F(VisionCapture, OwnWindowsAreNeverCaptured) {
  const int own = testing::kOwnPid;
  load({{"apps",
         json::array(
             {app("Velto AI", own, true, {window("own", 1, "Notes helper", 0, 0, 1400, 900)}),
              app("Notes", 501, false, {window("n", 2, "List", 0, 0, 300, 200)})})}});
  const auto shot = capture("notes");
  ASSERT_TRUE(shot) << shot.error().message;
  EXPECT_EQ(shot->value["app"], "Notes");
  const auto none = capture("  Velto AI ");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "No visible window for \"  Velto AI \". Open it first.");
}

TEST_F(VisionCapture, FrontAppWinsOverALargerMatchByTitle) {
  load({{"apps", json::array({app("Mail", 501, true, {window("m", 1, "Inbox", 0, 0, 300, 200)}),
                              app("Safari", 502, false,
                                  {window("s", 2, "Mail - Webmail", 0, 0, 1600, 1000)})})}});
  const auto shot = capture("mail");
  ASSERT_TRUE(shot) << shot.error().message;
  EXPECT_EQ(shot->value["window"], "Inbox");
  // Matched by title only: the result names the owning app.
  const auto by_title = capture("WEBMAIL");
  ASSERT_TRUE(by_title) << by_title.error().message;
  EXPECT_EQ(by_title->value["app"], "Safari");
  EXPECT_EQ(by_title->shot.app, "Safari");
}

TEST_F(VisionCapture, FailuresNameTheirCause) {
  load(
      {{"apps", json::array({app("Notes", 501, true, {window("n", 2, "List", 0, 0, 300, 200)})})}});
  platform::sim::set_screen_recording(false);
  for (int i = 1; i <= 2; ++i) {
    const auto refused = capture("Notes");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ComputerError::coded("SCREEN_PERMISSION_MISSING"));
    EXPECT_EQ(platform::sim::screen_capture_requests(), i);  // asked again every time
  }
  platform::sim::set_screen_recording(true);
  platform::sim::set_window_list_error("window server gone");
  EXPECT_EQ(capture("Notes").error().message, "Could not list windows: window server gone");
  platform::sim::set_window_list_error(std::nullopt);
  platform::sim::set_capture_error("no pixels");
  EXPECT_EQ(capture("Notes").error().message, "Could not capture the window: no pixels");
  platform::sim::set_capture_error(std::nullopt);
  EXPECT_EQ(capture("Calendar").error().message,
            "No visible window for \"Calendar\". Open it first.");
}

}  // namespace
}  // namespace velto::computer::vision
