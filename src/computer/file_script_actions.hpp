#pragma once
// The actions `open`, the file actions under the home folder and the script actions.
#include "computer/command.hpp"
#include "computer/error.hpp"
#include "runtime/app_handle.hpp"

namespace velto::computer {

[[nodiscard]] JsonResult open_action(const AppHandle& app, const Command& command);
[[nodiscard]] JsonResult read_file_action(const AppHandle& app, const Command& command);
[[nodiscard]] JsonResult list_files_action(const AppHandle& app, const Command& command);
[[nodiscard]] JsonResult find_files_action(const AppHandle& app, const Command& command);
[[nodiscard]] JsonResult write_file_action(const AppHandle& app, const Command& command);
// `shortcuts`, `run_script` and `run_shortcut`.
[[nodiscard]] JsonResult run_script_action(const AppHandle& app, const Command& command);

}  // namespace velto::computer
