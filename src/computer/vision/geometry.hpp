#pragma once
// Screenshot pixels to screen points, and the pointer paths and scroll amounts built on them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "computer/error.hpp"
#include "computer/last_shot.hpp"
#include "platform/input.hpp"

namespace velto::computer::vision {

// A position in screen points, the unit of absolute pointer moves.
struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

// Rounds half away from zero and saturates to signed 32 bits; NaN becomes 0.
std::int32_t round_to_i32(double value);

// The screen point of the screenshot pixel (x, y). Pixels outside 0..width and 0..height
// (inclusive) fail with "(x, y) is outside the last screenshot (WxH).".
[[nodiscard]] Result<ScreenPoint> map_point(const LastShot& shot, double x, double y);

// A drag segment goes in steps of at most 6 points along either axis, at least one step.
std::int32_t segment_steps(ScreenPoint from, ScreenPoint to);
// Where step i (1..steps) of the segment lands; step `steps` lands on `to`.
ScreenPoint segment_step(ScreenPoint from, ScreenPoint to, std::int32_t i, std::int32_t steps);

// The scroll amount limited to 1..30 lines.
std::int32_t clamp_scroll_amount(std::int32_t amount);

struct ScrollLines {
  platform::input::Axis axis = platform::input::Axis::Vertical;
  std::int32_t lines = 0;  // positive: down or to the right
  bool operator==(const ScrollLines&) const = default;
};
// "up", "down", "left" or "right", exactly; anything else is none.
std::optional<ScrollLines> scroll_lines(std::string_view direction, std::int32_t amount);

}  // namespace velto::computer::vision
