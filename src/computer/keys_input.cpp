#include "computer/keys_input.hpp"

#include <string>

#include "util/text.hpp"

namespace velto::computer::keys {
namespace {

namespace input = platform::input;

ComputerError input_error(std::string text) {
  return ComputerError::message_only(std::move(text));
}

input::NamedKey key_of(Modifier modifier) {
  switch (modifier) {
    case Modifier::Command:
      return input::NamedKey::Command;
    case Modifier::Control:
      return input::NamedKey::Control;
    case Modifier::Shift:
      return input::NamedKey::Shift;
    case Modifier::Option:
      return input::NamedKey::Option;
  }
  return input::NamedKey::Command;
}

}  // namespace

Result<input::Device> open_input() {
  auto device = input::Device::open();
  if (!device) return std::unexpected(input_error("Input unavailable: " + device.error()));
  return std::move(*device);
}

Result<void> press(const std::vector<Modifier>& modifiers, const Key& key) {
  auto device = open_input();
  if (!device) return std::unexpected(device.error());
  for (Modifier modifier : modifiers) {
    // On failure the device's close releases the modifiers already held.
    if (auto pressed = device->key(key_of(modifier), input::Direction::Press); !pressed) {
      return std::unexpected(input_error(pressed.error()));
    }
  }
  const auto clicked = device->key(key, input::Direction::Click);
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
    (void)device->key(key_of(*it), input::Direction::Release);
  }
  if (!clicked) return std::unexpected(input_error(clicked.error()));
  return {};
}

Result<void> type_text(std::string_view text, bool submit) {
  auto device = open_input();
  if (!device) return std::unexpected(device.error());
  if (!text.empty()) {
    auto fast = device->text(text);
    if (!fast) return std::unexpected(input_error(fast.error()));
    if (!*fast) {
      for (char32_t c : util::to_u32(text)) {
        if (auto clicked = device->key(c, input::Direction::Click); !clicked) {
          return std::unexpected(input_error(clicked.error()));
        }
      }
    }
  }
  if (submit) {
    if (auto clicked = device->key(input::NamedKey::Return, input::Direction::Click); !clicked) {
      return std::unexpected(input_error(clicked.error()));
    }
  }
  return {};
}

}  // namespace velto::computer::keys
