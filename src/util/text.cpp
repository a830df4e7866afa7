#include "util/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace velto::util {
namespace {

// Reads one scalar value at `i`, moving past it; a maximal invalid subsequence gives U+FFFD.
char32_t next_scalar(std::string_view s, std::size_t& i) {
  UChar32 c = 0;
  int32_t pos = static_cast<int32_t>(i);
  U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()),
                  c);
  i = static_cast<std::size_t>(pos);
  return static_cast<char32_t>(c);
}

}  // namespace

std::string lowercase(std::string_view text) {
  // ASCII text, the common case, lower-cases without a round trip through UTF-16.
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool is_whitespace(char32_t c) {
  return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

bool is_alphanumeric(char32_t c) {
  const auto u = static_cast<UChar32>(c);
  return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) ||
         u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_whitespace(next_scalar(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the previous scalar value.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t probe = start;
    if (!is_whitespace(next_scalar(text, probe))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) {
  return trim(text).empty();
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) next_scalar(text, i);
  return n;
}

std::string_view clip(std::string_view text, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < max_chars && i < text.size(); ++n) next_scalar(text, i);
  return text.substr(0, i);
}

std::string decode_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size();) append_utf8(out, next_scalar(bytes, i));
  return out;
}

namespace {

// Whether the bytes are valid UTF-8; with `cut_end`, an incomplete character at their end is
// allowed too.
bool valid_utf8(std::string_view bytes, bool cut_end) {
  // ASCII is skipped eight bytes at a time; the rest is decoded sequence by sequence.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    for (std::uint64_t word = 0; i + 8 <= n; i += 8) {
      std::memcpy(&word, bytes.data() + i, 8);
      if ((word & kHighBits) != 0) break;
    }
    if (i == n) break;
    UChar32 c = 0;
    int32_t pos = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(bytes.data()), pos, static_cast<int32_t>(n), c);
    if (c < 0) {
      // A sequence that is only cut short runs to the end from a byte that can begin one.
      const auto lead = static_cast<unsigned char>(bytes[i]);
      return cut_end && static_cast<std::size_t>(pos) == n && lead >= 0xC2 && lead <= 0xF4;
    }
    i = static_cast<std::size_t>(pos);
  }
  return true;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  return valid_utf8(bytes, false);
}

bool is_valid_utf8_prefix(std::string_view bytes) {
  return valid_utf8(bytes, true);
}

std::u32string to_u32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) out.push_back(next_scalar(text, i));
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  uint8_t buf[U8_MAX_LENGTH];
  int32_t len = 0;
  UBool error = false;
  U8_APPEND(buf, len, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
  if (error) {  // a surrogate or out-of-range value
    len = 0;
    U8_APPEND_UNSAFE(buf, len, 0xFFFD);
  }
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
}

std::string from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U16_NEXT(text.data(), i, length, c);
    append_utf8(out, static_cast<char32_t>(c));
  }
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

}  // namespace velto::util
