#pragma once
// Decorations of a successful action's result with what changed on the screen. A failed action
// is returned at once, unchanged; a failed decoration leaves the result as it was.
#include "computer/error.hpp"
#include "platform/app_handle.hpp"

namespace velto::computer {

// Waits 300 ms, then adds the state after the action under "after".
JsonResult with_state_after(const AppHandle& app, JsonResult outcome);

}  // namespace velto::computer
