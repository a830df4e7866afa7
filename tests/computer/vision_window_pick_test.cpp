#include <gtest/gtest.h>

#include "computer/vision/window_pick.hpp"

namespace velto::computer::vision {
namespace {

using platform::windows::WindowInfo;

constexpr pid_t kOwn = 10, kFront = 20, kOther = 30;

WindowInfo window(std::int64_t number, pid_t pid, std::string app, std::string title, double w,
                  double h) {
  WindowInfo info;
  info.number = number;
  info.owner_pid = pid;
  info.owner_name = std::move(app);
  info.name = std::move(title);
  info.bounds = platform::windows::Bounds{0, 0, w, h};
  info.layer = 0;
  info.sharing_state = 1;
  info.on_screen = true;
  info.minimized = false;
  return info;
}

std::optional<std::int64_t> picked(const std::vector<WindowInfo>& windows, std::string_view app) {
  const auto i = pick_window(windows, window_query(app), kOwn, kFront);
  if (!i) return std::nullopt;
  return windows[*i].number;
}

TEST(VisionWindowPick, SmallestCandidateIsEightyPointsEachWay) {
  EXPECT_FALSE(picked({window(1, kOther, "Notes", "", 800, 79)}, "notes"));
  EXPECT_FALSE(picked({window(1, kOther, "Notes", "", 79, 800)}, "notes"));
  EXPECT_EQ(picked({window(1, kOther, "Notes", "", 80, 80)}, "notes"), 1);
}

TEST(VisionWindowPick, OwnMinimizedAndUnreadableMinimizedWindowsAreSkipped) {
  auto own = window(1, kOwn, "Velto", "Notes helper", 1500, 900);
  auto minimized = window(2, kOther, "Notes", "A", 1400, 900);
  minimized.minimized = true;
  auto unknown = window(3, kOther, "Notes", "B", 1300, 900);
  unknown.minimized.reset();
  auto no_pid = window(4, kOther, "Notes", "C", 200, 200);
  no_pid.owner_pid.reset();
  EXPECT_EQ(picked({own, minimized, unknown, no_pid}, "notes"), 4);
  EXPECT_FALSE(picked({own}, "notes"));
}

TEST(VisionWindowPick, FrontAppBeatsSizeThenLargerAreaThenEarlier) {
  // Two windows of the front app: the larger wins whichever is in front.
  const auto small = window(1, kFront, "Safari", "A", 800, 600);
  const auto large = window(2, kFront, "Safari", "B", 1200, 800);
  EXPECT_EQ(picked({small, large}, "safari"), 2);
  EXPECT_EQ(picked({large, small}, "safari"), 2);
  // A small window of the front app (matched by name) beats a large window of another app
  // (matched by title).
  const auto front_small = window(3, kFront, "Mail", "Inbox", 300, 200);
  const auto other_large = window(4, kOther, "Safari", "Mail — Gmail", 1600, 1000);
  EXPECT_EQ(picked({other_large, front_small}, "mail"), 3);
  // Equal areas keep the earlier one.
  EXPECT_EQ(
      picked({window(5, kOther, "A", "", 100, 200), window(6, kOther, "B", "", 200, 100)}, ""), 5);
}

TEST(VisionWindowPick, QueryMatchesNameOrTitleTrimmedAndCaseless) {
  const std::vector<WindowInfo> windows = {window(1, kOther, "Preview", "Report.PDF", 500, 500),
                                           window(2, kOther, "Notes", "Groceries", 600, 600)};
  EXPECT_EQ(picked(windows, "  report.pdf\n"), 1);  // title only
  EXPECT_EQ(picked(windows, "NOTES"), 2);
  EXPECT_EQ(picked(windows, "   "), 2);  // empty query: every window, the larger wins
  EXPECT_FALSE(picked(windows, "Calendar"));
}

TEST(VisionWindowPick, CaptureListNeedsNamesAndSharing) {
  auto plain = window(1, kOther, "Notes", "", 500, 500);
  EXPECT_TRUE(capturable(plain));
  auto untitled = plain;
  untitled.name.reset();
  EXPECT_FALSE(capturable(untitled));
  auto ownerless = plain;
  ownerless.owner_name.reset();
  EXPECT_FALSE(capturable(ownerless));
  auto unshared = plain;
  unshared.sharing_state = 0;
  EXPECT_FALSE(capturable(unshared));
  EXPECT_FALSE(capturable(window(2, 1, "Window Server", "StatusIndicator", 100, 100)));
}

}  // namespace
}  // namespace velto::computer::vision
