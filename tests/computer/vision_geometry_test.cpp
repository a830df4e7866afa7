#include <gtest/gtest.h>

#include <limits>

#include "computer/vision/geometry.hpp"

namespace velto::computer::vision {
namespace {

LastShot shot(double x, double y, double scale, std::uint32_t w, std::uint32_t h) {
  return LastShot{"Notes", x, y, scale, w, h};
}

TEST(VisionGeometry, MapsPixelsWithTheShotScaleAndOrigin) {
  const LastShot retina = shot(100, 50, 1.125, 1280, 800);
  struct Case {
    double x, y;
    ScreenPoint want;
  } cases[] = {
      {640, 400, {820, 500}},    // origin + (720, 450)
      {0.4, 0.5, {100, 51}},     // halves away from zero
      {1280, 800, {1540, 950}},  // the far edge is inclusive
      {0, 0, {100, 50}},
  };
  for (const auto& c : cases) {
    const auto p = map_point(retina, c.x, c.y);
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_EQ(*p, c.want) << c.x << "," << c.y;
  }
  // Negative origins round away from zero too.
  EXPECT_EQ(*map_point(shot(-10.5, 0, 1, 100, 100), 0, 0), (ScreenPoint{-11, 0}));
  // Results beyond 32 bits saturate.
  EXPECT_EQ(map_point(shot(0, 0, 1e12, 10, 10), 10, 10)->x,
            std::numeric_limits<std::int32_t>::max());
}

TEST(VisionGeometry, PixelsOutsideTheShotNameThemselvesPlainly) {
  const LastShot s = shot(0, 0, 1, 1280, 800);
  struct Case {
    double x, y;
    const char* message;
  } cases[] = {
      {1300, 20, "(1300, 20) is outside the last screenshot (1280x800)."},
      {-0.1, 10, "(-0.1, 10) is outside the last screenshot (1280x800)."},
      {12.5, 800.25, "(12.5, 800.25) is outside the last screenshot (1280x800)."},
      {1e21, 0, "(1000000000000000000000, 0) is outside the last screenshot (1280x800)."},
  };
  for (const auto& c : cases) {
    const auto p = map_point(s, c.x, c.y);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().message, c.message);
    EXPECT_FALSE(p.error().code);
  }
}

TEST(VisionGeometry, DragSegmentsMoveAtMostSixPointsPerStep) {
  const auto walk = [](ScreenPoint from, ScreenPoint to) {
    std::vector<ScreenPoint> moves;
    const std::int32_t steps = segment_steps(from, to);
    for (std::int32_t i = 1; i <= steps; ++i) moves.push_back(segment_step(from, to, i, steps));
    return moves;
  };
  EXPECT_EQ(walk({0, 0}, {13, 0}), (std::vector<ScreenPoint>{{4, 0}, {9, 0}, {13, 0}}));
  EXPECT_EQ(walk({5, 5}, {5, 5}), (std::vector<ScreenPoint>{{5, 5}}));
  EXPECT_EQ(walk({0, 0}, {-6, 3}), (std::vector<ScreenPoint>{{-6, 3}}));
  const auto long_one = walk({0, 0}, {600, -7});
  ASSERT_EQ(long_one.size(), 100u);
  EXPECT_EQ(long_one.back(), (ScreenPoint{600, -7}));
  ScreenPoint p{0, 0};
  for (const auto& n : long_one) {
    EXPECT_LE(std::abs(n.x - p.x), 6);
    EXPECT_LE(std::abs(n.y - p.y), 6);
    p = n;
  }
}

TEST(VisionGeometry, ScrollAmountsAndDirections) {
  using platform::input::Axis;
  EXPECT_EQ(clamp_scroll_amount(0), 1);
  EXPECT_EQ(clamp_scroll_amount(-2), 1);
  EXPECT_EQ(clamp_scroll_amount(7), 7);
  EXPECT_EQ(clamp_scroll_amount(100), 30);
  EXPECT_EQ(clamp_scroll_amount(std::numeric_limits<std::int32_t>::max()), 30);
  EXPECT_EQ(scroll_lines("up", 3), (ScrollLines{Axis::Vertical, -3}));
  EXPECT_EQ(scroll_lines("down", 3), (ScrollLines{Axis::Vertical, 3}));
  EXPECT_EQ(scroll_lines("left", 3), (ScrollLines{Axis::Horizontal, -3}));
  EXPECT_EQ(scroll_lines("right", 3), (ScrollLines{Axis::Horizontal, 3}));
  EXPECT_FALSE(scroll_lines("Down", 3));
  EXPECT_FALSE(scroll_lines(" up", 3));
}

}  // namespace
}  // namespace velto::computer::vision
