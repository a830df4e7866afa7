#pragma once
// The actions `open`, the file actions under the home folder and the script actions.
#include <string_view>

#include "computer/command.hpp"
#include "computer/error.hpp"
#include "platform/app_handle.hpp"

namespace velto::computer {

JsonResult open_action(const AppHandle& app, const Command& command);
JsonResult read_file_action(const AppHandle& app, const Command& command);
JsonResult list_files_action(const AppHandle& app, const Command& command);
JsonResult find_files_action(const AppHandle& app, const Command& command);
JsonResult write_file_action(const AppHandle& app, const Command& command);
// `shortcuts`, `run_script` and `run_shortcut`.
JsonResult run_script_action(const AppHandle& app, const Command& command,
                             std::string_view requester);

}  // namespace velto::computer
