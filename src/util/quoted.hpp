#pragma once
// Values from outside as an error message quotes them: short enough that a huge value cannot
// swell the message, and always what was sent, never a value converted or clamped on the way.
#include <cstddef>
#include <string>
#include <string_view>

namespace velto::util {

// The most characters of a sent value that an error message quotes.
inline constexpr std::size_t kMaxQuotedChars = 40;
// The most characters of a path that an error message quotes: an ordinary path, file name
// included, stays whole.
inline constexpr std::size_t kMaxQuotedPathChars = 160;

// The text unchanged when it has at most `max_chars` characters, else its first `max_chars`
// characters and "…".
std::string quoted(std::string_view text, std::size_t max_chars = kMaxQuotedChars);
// A number as decimal_text writes it (640, 12.5, -0.1) when that fits in kMaxQuotedChars
// characters, else in the shortest exponent form that reads back as the same number (1e+308).
std::string quoted_number(double number);

}  // namespace velto::util
