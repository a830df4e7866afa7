#pragma once
// Decorations of a successful action's result with what changed on the screen. A failed action
// is returned at once, unchanged; a failed decoration leaves the result as it was.
#include <string>

#include "computer/error.hpp"
#include "runtime/app_handle.hpp"

namespace velto::computer {

// Waits 300 ms, then adds the state after the action under "after".
[[nodiscard]] JsonResult with_state_after(const AppHandle& app, JsonResult outcome);

// Waits 400 ms, captures a window of the app of that name again (never another app's window
// whose title holds the name), stores its geometry as the latest screenshot
// and adds image, width, height and a notice under "after".
[[nodiscard]] JsonResult with_screenshot_after(const AppHandle& app, const std::string& app_name,
                                               JsonResult outcome);

}  // namespace velto::computer
