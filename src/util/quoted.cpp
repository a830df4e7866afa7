#include "util/quoted.hpp"

#include <charconv>
#include <cmath>

#include "util/number_text.hpp"
#include "util/text.hpp"

namespace velto::util {

std::string quoted(std::string_view text, std::size_t max_chars) {
  if (char_count(text) <= max_chars) return std::string(text);
  return std::string(clip(text, max_chars)) + "\u2026";
}

std::string quoted_number(double number) {
  std::string plain = decimal_text(number);
  if (plain.size() <= kMaxQuotedChars || !std::isfinite(number)) return plain;
  char buffer[32];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  return std::string(buffer, written.ptr);
}

}  // namespace velto::util
