#pragma once
// Unicode text helpers. All Unicode knowledge of the system lives here, on ICU.
#include <cstddef>
#include <string>
#include <string_view>

namespace velto::util {

// Full lower-case mapping in the root locale ("İ" becomes "i̇", two scalar values).
std::string lowercase(std::string_view text);

// Whether the scalar value is Unicode white space (White_Space property).
bool is_whitespace(char32_t c);
// Whether the scalar value is alphabetic or numeric (Alphabetic or Numeric_Type properties).
bool is_alphanumeric(char32_t c);

// Text without leading and trailing Unicode white space.
std::string_view trim(std::string_view text);
// True when the text is empty or only Unicode white space.
bool is_blank(std::string_view text);

// Number of Unicode scalar values in valid UTF-8.
std::size_t char_count(std::string_view text);
// The first `max_chars` scalar values of valid UTF-8 (the whole text when it is shorter).
std::string_view clip(std::string_view text, std::size_t max_chars);

// Decodes bytes as UTF-8, each maximal invalid subsequence becoming one U+FFFD.
std::string decode_lossy(std::string_view bytes);
// Whether the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);
// Whether the bytes are valid UTF-8 but for an incomplete character at their end, as bytes read
// up to a limit may be.
bool is_valid_utf8_prefix(std::string_view bytes);

// Decodes valid UTF-8 into scalar values and back.
std::u32string to_u32(std::string_view text);
std::string to_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t c);
// Decodes UTF-16 code units; an unpaired surrogate becomes U+FFFD.
std::string from_utf16(std::u16string_view text);

}  // namespace velto::util
