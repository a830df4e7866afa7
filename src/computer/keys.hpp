#pragma once
// Key combinations ("cmd+shift+t"): modifiers and one named or character key.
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
[[nodiscard]] Result<Combination> parse(std::string_view spec);

// Whether pressing the combination can put text into the focused field: any key without a
// modifier, a character key or Space with only Shift and Option held, and pasting (Command+V,
// with any other modifiers, and Control+Y, the text system's yank). Keys that move, delete or
// submit with a modifier held do not.
[[nodiscard]] bool enters_text(const Combination& combination);

}  // namespace velto::computer::keys
