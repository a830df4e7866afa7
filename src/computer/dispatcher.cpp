#include "computer/dispatcher.hpp"

#include <string>

#include "computer/accessibility_actions.hpp"
#include "computer/file_script_actions.hpp"
#include "computer/screen_actions.hpp"
#include "util/quoted.hpp"

namespace velto::computer {
namespace {

using ActionHandler = JsonResult (*)(const AppHandle& app, const Command& command);

struct Action {
  std::string_view name;
  ActionHandler handler;
};

// Every action by its name, matched exactly and case-sensitively.
constexpr Action kActions[] = {
    // The accessibility actions.
    {"apps", apps_action},
    {"snapshot", snapshot_action},
    {"click", click_action},
    {"type", type_action},
    {"key", key_action},
    // The screen actions.
    {"screenshot", screenshot_action},
    {"click_at", click_at_action},
    {"drag", drag_action},
    {"scroll", scroll_action},
    // `open`, the file actions and the script actions.
    {"open", open_action},
    {"read_file", read_file_action},
    {"list_files", list_files_action},
    {"find_files", find_files_action},
    {"write_file", write_file_action},
    {"shortcuts", run_script_action},
    {"run_script", run_script_action},
    {"run_shortcut", run_script_action},
};

}  // namespace

ComputerError unknown_action(std::string_view action) {
  return fail("Unknown action \"" + util::quoted(action) + "\".");
}

JsonResult run(const AppHandle& app, const Command& command) {
  for (const Action& action : kActions) {
    if (action.name == command.action) return action.handler(app, command);
  }
  return std::unexpected(unknown_action(command.action));
}

}  // namespace velto::computer
