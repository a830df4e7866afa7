#pragma once
// The accessibility actions: `apps`, `snapshot`, `click`, `type` and `key`. Each reads its
// arguments, asks the user's approval of the app, does its work on the main thread and, after
// `click`, `type` and `key`, adds the state after the action.
#include "computer/command.hpp"
#include "computer/error.hpp"
#include "runtime/app_handle.hpp"

namespace velto::computer {

[[nodiscard]] JsonResult apps_action(const AppHandle& app, const Command& command);
[[nodiscard]] JsonResult snapshot_action(const AppHandle& app, const Command& command);
[[nodiscard]] JsonResult click_action(const AppHandle& app, const Command& command);
[[nodiscard]] JsonResult type_action(const AppHandle& app, const Command& command);
[[nodiscard]] JsonResult key_action(const AppHandle& app, const Command& command);

}  // namespace velto::computer
