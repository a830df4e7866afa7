#pragma once
// The program's diagnostics: one line on standard error, "[<tag>] <text>".
#include <string_view>

namespace velto::util {

// Writes "[", the tag, "] ", the text and a line end to standard error in one write, so that
// lines of threads that log at once never mix.
void log_line(std::string_view tag, std::string_view text);

}  // namespace velto::util
