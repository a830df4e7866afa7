#pragma once
// Running apps as Computer use sees them.
#include <optional>
#include <string>

namespace velto::computer::macos {

// The name of the app in front, ignoring this program's own windows; none when there is none.
// Runs on the main thread.
std::optional<std::string> frontmost_app();

}  // namespace velto::computer::macos
