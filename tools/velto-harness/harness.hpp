#pragma once
// The harness's answers: one output line per input line, and one diagnostic line per dialog.
#include <optional>
#include <string>
#include <string_view>

#include "platform/framework.hpp"
#include "runtime/app_handle.hpp"

namespace velto::harness {

// Runs the command on the line through computer::run and gives the result body the Device
// link would post, or {"parseError": ...}; none for a blank line.
std::optional<std::string> answer_line(const AppHandle& app, std::string_view line);

// A dialog as one compact JSON line: buttons, kind, message, title.
std::string dialog_line(const platform::MessageDialog& dialog);

}  // namespace velto::harness
