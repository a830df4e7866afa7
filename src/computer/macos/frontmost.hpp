#pragma once
// Which app is in front, as Computer use sees it. Runs on the main thread.
#include <optional>
#include <string>

#include "computer/macos/apps.hpp"

namespace velto::computer::macos {

// The owner of the front-most ordinary on-screen window, ignoring this program's own windows;
// else the first active app; none when there is none.
std::optional<RunningApp> frontmost_running_app();
// The name of that app.
std::optional<std::string> frontmost_app();

}  // namespace velto::computer::macos
