#pragma once
// The action dispatcher: the one way into Computer use for the service's commands.
#include <string_view>

#include "computer/command.hpp"
#include "computer/error.hpp"
#include "runtime/app_handle.hpp"

namespace velto::computer {

// Carries out one command: routes the screen, file and script actions by name and hands
// every other name to execute_macos. Blocks the calling task until the action is done.
[[nodiscard]] JsonResult run(const AppHandle& app, const Command& command);

// The accessibility actions apps, snapshot, click, type and key; any other name is unknown.
[[nodiscard]] JsonResult execute_macos(const AppHandle& app, const Command& command,
                                       std::string_view requester);

// The answer to an action name that no branch knows.
ComputerError unknown_action(std::string_view action);

}  // namespace velto::computer
