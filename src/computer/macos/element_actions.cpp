#include "computer/macos/element_actions.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "computer/keys.hpp"
#include "computer/keys_input.hpp"
#include "computer/macos/activate.hpp"
#include "computer/macos/attributes.hpp"
#include "computer/macos/pause.hpp"
#include "computer/macos/secure.hpp"
#include "util/text.hpp"

namespace velto::computer::macos {
namespace {

namespace ax = platform::ax;
namespace input = platform::input;

constexpr int kDoubleClickGapMs = 60;

ComputerError not_in_snapshot(std::uint32_t ref) {
  return ComputerError::message_only("ref " + std::to_string(ref) +
                                     " is not in the latest snapshot. Take a new "
                                     "user_computer_snapshot.");
}

// Truncation toward zero, saturating at the 32-bit limits; NaN becomes 0.
std::int32_t to_screen(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  if (value <= kMin) return std::numeric_limits<std::int32_t>::min();
  if (value >= kMax) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

[[nodiscard]] Result<void> input_status(const input::Status& status) {
  if (!status) return std::unexpected(ComputerError::message_only(status.error()));
  return {};
}

[[nodiscard]] Result<void> click_button(input::Device& device, input::Button button) {
  return input_status(device.button(button, input::Direction::Click));
}

}  // namespace

Result<void> click_center_with(const Element& element, Button button, bool double_click) {
  const auto position = copy_attr(element, "AXPosition");
  const auto size = copy_attr(element, "AXSize");
  const auto* point = position ? std::get_if<ax::Point>(&position->data) : nullptr;
  const auto* extent = size ? std::get_if<ax::Size>(&size->data) : nullptr;
  if (!point || !extent) {
    return std::unexpected(ComputerError::message_only("That element has no position on screen."));
  }
  const std::int32_t x = to_screen(point->x + extent->width * 0.5);
  const std::int32_t y = to_screen(point->y + extent->height * 0.5);

  auto device = keys::open_input();
  if (!device) return std::unexpected(device.error());
  const input::Button which = button == Button::Right ? input::Button::Right : input::Button::Left;
  if (auto moved = input_status(device->move_to(x, y)); !moved) return moved;
  if (auto clicked = click_button(*device, which); !clicked) return clicked;
  if (double_click) {
    pause_ms(kDoubleClickGapMs);
    if (auto clicked = click_button(*device, which); !clicked) return clicked;
  }
  return {};
}

JsonResult click(const Snapshot& snapshot, std::uint32_t ref, bool right, bool double_click) {
  const auto found = snapshot.refs.find(ref);
  if (found == snapshot.refs.end()) return std::unexpected(not_in_snapshot(ref));
  const Element& element = found->second;

  // A synthesized click lands on whatever window lies at that point, so it is made only while
  // the snapshot's app is in front.
  const auto click_in_front = [&](Button button, bool twice) -> Result<void> {
    if (auto front = ensure_in_front(snapshot.app); !front) return front;
    return click_center_with(element, button, twice);
  };
  Result<void> done;
  if (right) {
    if (ax::perform_action(element, "AXShowMenu") != ax::Error::Success) {
      done = click_in_front(Button::Right, false);
    }
  } else if (double_click) {
    done = click_in_front(Button::Left, true);
  } else if (ax::perform_action(element, "AXPress") != ax::Error::Success) {
    done = click_in_front(Button::Left, false);
  }
  if (!done) return std::unexpected(done.error());
  return util::Json{
      {"button", right ? "right" : "left"}, {"clicked", ref}, {"double", double_click}};
}

JsonResult type_text(const Snapshot& snapshot, std::optional<std::uint32_t> ref,
                     std::string_view text, bool submit) {
  if (ref) {
    const auto found = snapshot.refs.find(*ref);
    if (found == snapshot.refs.end()) return std::unexpected(not_in_snapshot(*ref));
    const Element& element = found->second;
    if (is_secure(element)) return std::unexpected(ComputerError::coded("SECURE_FIELD"));
    if (ax::set_attribute_value(element, "AXFocused", ax::Value{true}) != ax::Error::Success) {
      if (auto clicked = click_center_with(element, Button::Left, false); !clicked) {
        return std::unexpected(clicked.error());
      }
    }
  }
  if (focused_is_secure()) return std::unexpected(ComputerError::coded("SECURE_FIELD"));
  if (auto typed = keys::type_text(text, submit); !typed) return std::unexpected(typed.error());
  return util::Json{{"submitted", submit}, {"typed", util::char_count(text)}};
}

JsonResult press_keys(std::string_view spec) {
  auto combination = keys::parse(spec);
  if (!combination) return std::unexpected(combination.error());
  if (keys::enters_text(*combination) && focused_is_secure()) {
    return std::unexpected(ComputerError::coded("SECURE_FIELD"));
  }
  if (auto pressed = keys::press(combination->modifiers, combination->key); !pressed) {
    return std::unexpected(pressed.error());
  }
  return util::Json{{"pressed", spec}};
}

}  // namespace velto::computer::macos
