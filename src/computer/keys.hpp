#pragma once
// Key combinations ("cmd+shift+t"), synthetic key presses and typed text.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "computer/error.hpp"

namespace velto::computer::keys {

enum class Modifier { Command, Control, Shift, Option };

enum class NamedKey {
  UpArrow,
  DownArrow,
  LeftArrow,
  RightArrow,
  Home,
  End,
  PageUp,
  PageDown,
  Return,
  Space,
  Tab,
  Escape,
  ForwardDelete,
  Backspace,
};

// A named key, or the character key that enters one Unicode scalar value.
using Key = std::variant<NamedKey, char32_t>;

// Modifiers in the order written (a modifier written twice is listed twice) and one key.
struct Combination {
  std::vector<Modifier> modifiers;
  Key key;
  bool operator==(const Combination&) const = default;
};

// Parses parts joined by "+", each trimmed and lower-cased, in any order.
Result<Combination> parse(std::string_view spec);

}  // namespace velto::computer::keys
