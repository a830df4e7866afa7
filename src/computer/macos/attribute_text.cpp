#include "computer/macos/attribute_text.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "util/number_text.hpp"
#include "util/text.hpp"

namespace velto::computer::macos {

std::string number_text(double value) {
  if (!std::isfinite(value) || std::trunc(value) != value) return util::decimal_text(value);
  // A whole number saturates at the signed 64-bit limits; 2^63 is the first float above them.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (value >= kTwo63) return std::to_string(std::numeric_limits<std::int64_t>::max());
  if (value < -kTwo63) return std::to_string(std::numeric_limits<std::int64_t>::min());
  return std::to_string(static_cast<std::int64_t>(value));
}

std::string clip(std::string_view text) {
  constexpr std::size_t kMax = 160;
  if (util::char_count(text) <= kMax) return std::string(text);
  return std::string(util::clip(text, kMax)) + "\u2026";
}

}  // namespace velto::computer::macos
