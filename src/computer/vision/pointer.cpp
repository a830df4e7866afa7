#include "computer/vision/pointer.hpp"

#include <utility>

#include "computer/keys_input.hpp"
#include "computer/macos/pause.hpp"
#include "computer/vision/geometry.hpp"
#include "platform/input.hpp"
#include "util/quoted.hpp"

namespace velto::computer::vision {
namespace {

namespace input = platform::input;

constexpr int kDoubleClickGapMs = 60;
constexpr int kDragStepMs = 6;

}  // namespace

ComputerError input_err(std::string error) {
  return ComputerError::message_only(std::move(error));
}

JsonResult click_at(const LastShot& shot, bool right, bool double_click, double x, double y) {
  const auto point = map_point(shot, x, y);
  if (!point) return std::unexpected(point.error());
  auto device = keys::open_input();
  if (!device) return std::unexpected(device.error());
  const input::Button button = right ? input::Button::Right : input::Button::Left;
  if (auto moved = device->move_to(point->x, point->y); !moved) {
    return std::unexpected(input_err(moved.error()));
  }
  if (auto clicked = device->button(button, input::Direction::Click); !clicked) {
    return std::unexpected(input_err(clicked.error()));
  }
  if (double_click) {
    macos::pause_ms(kDoubleClickGapMs);
    if (auto clicked = device->button(button, input::Direction::Click); !clicked) {
      return std::unexpected(input_err(clicked.error()));
    }
  }
  return util::Json{{"button", right ? "right" : "left"},
                    {"clickedAt", util::Json::array({x, y})},
                    {"double", double_click}};
}

JsonResult drag(const LastShot& shot, const std::vector<ScreenPixel>& points) {
  if (points.size() < 2) {
    return std::unexpected(ComputerError::message_only("A drag needs at least 2 points."));
  }
  // Every point is mapped before any input, so a bad point sends nothing.
  std::vector<ScreenPoint> path;
  path.reserve(points.size());
  for (const ScreenPixel& pixel : points) {
    auto point = map_point(shot, pixel.x, pixel.y);
    if (!point) return std::unexpected(point.error());
    path.push_back(*point);
  }
  auto device = keys::open_input();
  if (!device) return std::unexpected(device.error());
  if (auto moved = device->move_to(path.front().x, path.front().y); !moved) {
    return std::unexpected(input_err(moved.error()));
  }
  if (auto pressed = device->button(input::Button::Left, input::Direction::Press); !pressed) {
    return std::unexpected(input_err(pressed.error()));
  }
  input::Status walked;
  ScreenPoint p = path.front();
  for (std::size_t n = 1; n < path.size() && walked; ++n) {
    const std::int32_t steps = segment_steps(p, path[n]);
    for (std::int32_t i = 1; i <= steps; ++i) {
      const ScreenPoint to = segment_step(p, path[n], i, steps);
      walked = device->move_to(to.x, to.y);
      if (!walked) break;
      macos::pause_ms(kDragStepMs);
    }
    p = path[n];
  }
  // The button goes up after every successful press, even when the walk failed.
  (void)device->button(input::Button::Left, input::Direction::Release);
  if (!walked) return std::unexpected(input_err(walked.error()));
  return util::Json{{"dragged", points.size()}};
}

JsonResult scroll(const std::optional<LastShot>& shot, const std::optional<ScreenPixel>& point,
                  std::string_view direction, std::int32_t amount) {
  auto device = keys::open_input();
  if (!device) return std::unexpected(device.error());
  if (shot && point) {
    const auto to = map_point(*shot, point->x, point->y);
    if (!to) return std::unexpected(to.error());
    if (auto moved = device->move_to(to->x, to->y); !moved) {
      return std::unexpected(input_err(moved.error()));
    }
  }
  const std::int32_t used = clamp_scroll_amount(amount);
  const auto lines = scroll_lines(direction, used);
  if (!lines) {
    return std::unexpected(ComputerError::message_only(
        "direction must be up, down, left or right (got \"" + util::quoted(direction) + "\")."));
  }
  if (auto scrolled = device->scroll(lines->lines, lines->axis); !scrolled) {
    return std::unexpected(input_err(scrolled.error()));
  }
  return util::Json{{"amount", used}, {"scrolled", direction}};
}

}  // namespace velto::computer::vision
