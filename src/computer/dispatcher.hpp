#pragma once
// The action dispatcher: the one way into Computer use for the service's commands.
#include <string_view>

#include "computer/command.hpp"
#include "computer/error.hpp"
#include "runtime/app_handle.hpp"

namespace velto::computer {

// Carries out one command: finds the action's handler by its exact name and runs it; a name
// that no action has is answered with unknown_action. Blocks the calling task until the action
// is done.
[[nodiscard]] JsonResult run(const AppHandle& app, const Command& command);

// The answer to an action name that no action has.
ComputerError unknown_action(std::string_view action);

}  // namespace velto::computer
