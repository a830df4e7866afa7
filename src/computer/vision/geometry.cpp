#include "computer/vision/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "util/quoted.hpp"

namespace velto::computer::vision {
namespace {

std::int32_t saturate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

constexpr std::int64_t kMaxStep = 6;

}  // namespace

std::int32_t round_to_i32(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(rounded);
}

Result<ScreenPoint> map_point(const LastShot& shot, double x, double y) {
  if (x < 0 || y < 0 || x > shot.width || y > shot.height) {
    return std::unexpected(ComputerError::message_only(
        "(" + util::quoted_number(x) + ", " + util::quoted_number(y) +
        ") is outside the last screenshot (" + std::to_string(shot.width) + "x" +
        std::to_string(shot.height) + ")."));
  }
  return ScreenPoint{round_to_i32(x * shot.scale + shot.x), round_to_i32(y * shot.scale + shot.y)};
}

std::int32_t segment_steps(ScreenPoint from, ScreenPoint to) {
  const std::int64_t dx = std::int64_t{to.x} - from.x;
  const std::int64_t dy = std::int64_t{to.y} - from.y;
  const std::int64_t longest = std::max(std::llabs(dx), std::llabs(dy));
  return saturate(std::max<std::int64_t>(1, (longest + kMaxStep - 1) / kMaxStep));
}

ScreenPoint segment_step(ScreenPoint from, ScreenPoint to, std::int32_t i, std::int32_t steps) {
  const double t = static_cast<double>(i) / static_cast<double>(steps);
  const auto along = [t](std::int32_t a, std::int32_t b) {
    const double delta = static_cast<double>(std::int64_t{b} - a);
    return saturate(std::int64_t{a} + static_cast<std::int64_t>(std::round(delta * t)));
  };
  return {along(from.x, to.x), along(from.y, to.y)};
}

std::int32_t clamp_scroll_amount(std::int32_t amount) {
  return std::clamp(amount, 1, 30);
}

std::optional<ScrollLines> scroll_lines(std::string_view direction, std::int32_t amount) {
  using platform::input::Axis;
  if (direction == "up") return ScrollLines{Axis::Vertical, -amount};
  if (direction == "down") return ScrollLines{Axis::Vertical, amount};
  if (direction == "left") return ScrollLines{Axis::Horizontal, -amount};
  if (direction == "right") return ScrollLines{Axis::Horizontal, amount};
  return std::nullopt;
}

}  // namespace velto::computer::vision
