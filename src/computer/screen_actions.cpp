#include "computer/screen_actions.hpp"

#include "computer/run.hpp"

namespace velto::computer {

// Not carried yet: answered like an unknown action.

JsonResult screenshot_action(const AppHandle&, const Command& command) {
  return std::unexpected(unknown_action(command.action));
}

JsonResult click_at_action(const AppHandle&, const Command& command) {
  return std::unexpected(unknown_action(command.action));
}

JsonResult drag_action(const AppHandle&, const Command& command) {
  return std::unexpected(unknown_action(command.action));
}

JsonResult scroll_action(const AppHandle&, const Command& command) {
  return std::unexpected(unknown_action(command.action));
}

}  // namespace velto::computer
