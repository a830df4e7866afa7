#pragma once
// What comes back from a child: at most 80,000 bytes of a stream, as text of at most 20,000
// characters.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/unique_fd.hpp"

namespace velto::computer::script {

inline constexpr std::size_t kMaxReadBytes = 80'000;
inline constexpr std::size_t kMaxOutputChars = 20'000;

// Reads the pipe to its end but no further than kMaxReadBytes, decodes it as UTF-8 (invalid
// sequences become U+FFFD) and cuts it with cut_output. No pipe gives "". A read error ends
// the reading; what was read so far is used.
std::string read_capped(const platform::UniqueFd& pipe);

// A text of more than kMaxOutputChars characters becomes its first kMaxOutputChars followed
// by "… (output cut)".
std::string cut_output(std::string text);

// The text without trailing white space.
std::string_view trim_end(std::string_view text);

}  // namespace velto::computer::script
