#pragma once
// Synthetic keyboard and mouse input (CoreGraphics events). A device is opened for one operation
// and closed at its end; closing releases every key that it still holds down.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace platform::input {

using Status = std::expected<void, std::string>;

// Keys that have a name of their own; the four modifiers are keys too.
enum class NamedKey {
  Command,
  Control,
  Shift,
  Option,
  Return,
  Tab,
  Space,
  Escape,
  ForwardDelete,  // deletes to the right of the insertion point
  Backspace,      // the Mac's Delete key, deletes to the left
  UpArrow,
  DownArrow,
  LeftArrow,
  RightArrow,
  Home,
  End,
  PageUp,
  PageDown,
};

// A named key, or the character key that enters one Unicode scalar value.
using Key = std::variant<NamedKey, char32_t>;

// Press (down), release (up), or click (down then up).
enum class Direction { Press, Release, Click };

enum class Button { Left, Right };

enum class Axis { Vertical, Horizontal };

class Device {
 public:
  // Opens a device with default settings. Fails when the program is not trusted for
  // Accessibility, after asking the system to show its Accessibility prompt.
  [[nodiscard]] static std::expected<Device, std::string> open();

  Device(Device&& other) noexcept;
  Device& operator=(Device&& other) noexcept;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  // Releases every key still held, in reverse order of pressing.
  ~Device();

  [[nodiscard]] Status key(Key key, Direction direction);
  // Enters the whole text as Unicode characters in one event where the platform allows it.
  // Answers whether that fast path was available; when it was not, nothing was entered.
  [[nodiscard]] std::expected<bool, std::string> text(std::string_view utf8);
  // Moves the pointer to an absolute screen point. While the left (right) button is down the
  // move is posted as a left (right) mouse-dragged event, else as a mouse-moved event; its
  // delta is the movement from the current pointer position.
  [[nodiscard]] Status move_to(std::int32_t x, std::int32_t y);
  // A press carries a click count (kCGMouseEventClickState): 1, or one more than the previous
  // press of the same button of this device when that came within the double-click interval.
  [[nodiscard]] Status button(Button button, Direction direction);
  // Scrolls by whole lines (CGEventCreateScrollWheelEvent2 in line units); positive scrolls down
  // or to the right.
  [[nodiscard]] Status scroll(std::int32_t lines, Axis axis);

  struct State;  // the backend's per-device state

 private:
  explicit Device(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// NSEvent doubleClickInterval, in seconds.
double double_click_interval();

}  // namespace platform::input
