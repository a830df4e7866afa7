#include "computer/file_script_actions.hpp"

#include "computer/run.hpp"

namespace velto::computer {

// Not carried yet: answered like an unknown action.

JsonResult open_action(const AppHandle&, const Command& command) {
  return std::unexpected(unknown_action(command.action));
}

JsonResult read_file_action(const AppHandle&, const Command& command) {
  return std::unexpected(unknown_action(command.action));
}

JsonResult list_files_action(const AppHandle&, const Command& command) {
  return std::unexpected(unknown_action(command.action));
}

JsonResult find_files_action(const AppHandle&, const Command& command) {
  return std::unexpected(unknown_action(command.action));
}

JsonResult write_file_action(const AppHandle&, const Command& command) {
  return std::unexpected(unknown_action(command.action));
}

JsonResult run_script_action(const AppHandle&, const Command& command, std::string_view) {
  return std::unexpected(unknown_action(command.action));
}

}  // namespace velto::computer
