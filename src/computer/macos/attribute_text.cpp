#include "computer/macos/attribute_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "util/text.hpp"

namespace velto::computer::macos {

std::string number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[512];
  std::to_chars_result written{};
  if (std::trunc(value) == value) {
    // 2^63 is the first float above the signed 64-bit range.
    constexpr double kTwo63 = 9223372036854775808.0;
    std::int64_t whole = 0;
    if (value >= kTwo63) {
      whole = std::numeric_limits<std::int64_t>::max();
    } else if (value < -kTwo63) {
      whole = std::numeric_limits<std::int64_t>::min();
    } else {
      whole = static_cast<std::int64_t>(value);
    }
    written = std::to_chars(buffer, buffer + sizeof buffer, whole);
  } else {
    written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  }
  return std::string(buffer, written.ptr);
}

std::string clip(std::string_view text) {
  constexpr std::size_t kMax = 160;
  if (util::char_count(text) <= kMax) return std::string(text);
  return std::string(util::clip(text, kMax)) + "\u2026";
}

}  // namespace velto::computer::macos
