#include "options.hpp"

#include <algorithm>

#include "computer/approvals.hpp"

namespace velto::harness {
namespace {

// Every label a dialog offers, and "fail".
[[nodiscard]] std::expected<std::string, std::string> answer_label(const std::string& label) {
  const auto& buttons = computer::kApprovalButtons;
  if (label == kFailAnswer || std::ranges::find(buttons, label) != buttons.end()) return label;
  std::string known;
  for (const auto button : buttons) known += "\"" + std::string(button) + "\", ";
  return std::unexpected("--answer \"" + label + "\" is no dialog's button; use one of " + known +
                         "or " + kFailAnswer);
}

}  // namespace

std::expected<Options, std::string> parse_options(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    if (arg != "--scene" && arg != "--answer" && arg != "--state-out") {
      return std::unexpected("unknown option " + arg);
    }
    if (i + 1 >= args.size()) return std::unexpected(arg + " needs a value");
    const std::string& value = args[++i];
    if (arg == "--scene") {
      options.scene = value;
    } else if (arg == "--answer") {
      auto label = answer_label(value);
      if (!label) return std::unexpected(label.error());
      options.answer = *label;
    } else {
      options.state_out = value;
    }
  }
  return options;
}

std::string usage() {
  return R"(Usage: velto-harness [--scene FILE] [--answer LABEL] [--state-out FILE]

Runs the commands of the Velto AI service against a simulated Mac desktop, one command at a
time, exactly as the paired program would.

Input: one JSON value per line on standard input, as the service sends a command, e.g.
  {"id": "c1", "action": "apps", "expiresAt": 0}
Blank lines are skipped. At the end of the input the harness ends.

Output: for each line, one compact JSON line on standard output: the body that would be posted
back to the service, {"commandId": ..., "ok": true, "result": {...}} or
{"commandId": ..., "ok": false, "error": "<code, else message>"}; a result that is not an object
is wrapped as {"value": ...}. A line that is not a command gives {"parseError": "<text>"}.
Expiry, pausing and takeover belong to the poll loop and are not applied here.

Options:
  --scene FILE      the desktop to simulate (a scene file, see platform/sim/scene-format.md);
                    without it VELTO_SIM_SCENE names the scene, else the desktop is empty
  --answer LABEL    the button label that answers every dialog (default "Allow for now";
                    "Always allow", "Deny", "Run" are the other approval buttons, and a
                    dialog that does not offer the label takes it as "Deny");
                    --answer fail makes every dialog fail to show
  --state-out FILE  at the end, write the desktop's state as JSON: every element with an id
                    and its attributes, the front app, the focused element, the event log
                    and the prompt counters
  --help            this text

Every dialog shown is also written to standard error as one JSON line with its title, message,
kind and buttons.

Environment:
  HOME              the home folder that the file actions work in (USERPROFILE when HOME is
                    unset)
  VELTO_DATA_DIR    the application data folder (approvals file); default: a fresh temporary
                    folder
  VELTO_SIM_SCENE   the scene when --scene is not given; one that cannot be loaded is refused
                    as --scene refuses it
  VELTO_OPENER      a program that takes macOS open's arguments ("-a APP", or the file or web
                    address) for the open action; default: gtk-launch for apps, xdg-open else
  VELTO_OSASCRIPT   the program run_script runs; default /usr/bin/osascript
  VELTO_SHORTCUTS   the program shortcuts and run_shortcut run; default /usr/bin/shortcuts
  TMPDIR            where the default data folder is made, and where run_shortcut makes its
                    folder for the Shortcut's input and output; unset or empty: /tmp
  PATH              where programs named without a folder are found
)";
}

}  // namespace velto::harness
