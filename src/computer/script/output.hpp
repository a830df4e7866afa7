#pragma once
// What comes back from a child: at most 80,000 bytes of a stream, as text of at most 20,000
// characters.
#include <cstddef>
#include <string>
#include <string_view>

namespace velto::computer::script {

inline constexpr std::size_t kMaxReadBytes = 80'000;
inline constexpr std::size_t kMaxOutputChars = 20'000;

// What a child wrote to one stream, at most kMaxReadBytes of it, as text: decoded as UTF-8
// (invalid sequences, and a character cut at the limit, become U+FFFD) and cut with cut_output.
std::string captured_text(std::string_view bytes);

// A text of more than kMaxOutputChars characters becomes its first kMaxOutputChars followed
// by "… (output cut)".
std::string cut_output(std::string text);

// The text without trailing white space.
std::string_view trim_end(std::string_view text);

}  // namespace velto::computer::script
