#pragma once
// Key combinations ("cmd+shift+t"), synthetic key presses and typed text, and the input
// device that the keyboard and pointer operations open for each operation.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "computer/error.hpp"
#include "platform/input.hpp"

namespace velto::computer::keys {

enum class Modifier { Command, Control, Shift, Option };

// The named keys and character keys of the input layer.
using platform::input::NamedKey;
using Key = platform::input::Key;

// Modifiers in the order written (a modifier written twice is listed twice) and one key.
struct Combination {
  std::vector<Modifier> modifiers;
  Key key;
  bool operator==(const Combination&) const = default;
};

// Parses parts joined by "+", each trimmed and lower-cased, in any order.
Result<Combination> parse(std::string_view spec);

// Opens the input device for one operation: "Input unavailable: {}" when it cannot be opened.
Result<platform::input::Device> open_input();
// Presses the modifiers in order, clicks the key and releases the modifiers in reverse order.
Result<void> press(const std::vector<Modifier>& modifiers, const Key& key);
// Types the text into whatever has the focus, then presses Return when `submit` is set.
Result<void> type_text(std::string_view text, bool submit);

}  // namespace velto::computer::keys
