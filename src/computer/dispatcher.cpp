#include "computer/dispatcher.hpp"

#include <optional>
#include <string>

#include "computer/approvals.hpp"
#include "computer/args.hpp"
#include "computer/bridge.hpp"
#include "computer/decorate.hpp"
#include "computer/file_script_actions.hpp"
#include "computer/macos/activate.hpp"
#include "computer/macos/apps.hpp"
#include "computer/macos/element_actions.hpp"
#include "computer/macos/snapshot.hpp"
#include "computer/screen_actions.hpp"
#include "computer/state.hpp"

namespace velto::computer {
namespace {

[[nodiscard]] JsonResult apps_action(const AppHandle& app) {
  return on_main(app, [] { return macos::apps(); });
}

[[nodiscard]] JsonResult snapshot_action(const AppHandle& app, const util::Json& args,
                                         std::string_view requester) {
  auto target = target_app(app, args);
  if (!target) return std::unexpected(target.error());
  const std::string name = std::move(*target);
  if (auto approved = approve(app, name, requester); !approved) {
    return std::unexpected(approved.error());
  }
  return on_main(app, [&app, &name]() -> JsonResult {
    auto held = app.state<ComputerState>().snapshot.lock();
    return macos::snapshot(name, *held);
  });
}

[[nodiscard]] JsonResult click_action(const AppHandle& app, const util::Json& args,
                                      std::string_view requester) {
  ComputerState& state = app.state<ComputerState>();
  const std::string target = state.snapshot.lock()->app;
  if (target.empty()) return std::unexpected(fail("Take a user_computer_snapshot first."));
  if (auto approved = approve(app, target, requester); !approved) {
    return std::unexpected(approved.error());
  }
  auto outcome = on_main(app, [&state, &args]() -> JsonResult {
    auto held = state.snapshot.lock();
    const auto ref = ref_arg(args);
    if (!ref) return std::unexpected(fail("ref is required."));
    return macos::click(*held, *ref, button_is_right(args), flag_arg(args, "double"));
  });
  return with_state_after(app, std::move(outcome));
}

[[nodiscard]] JsonResult type_action(const AppHandle& app, const util::Json& args,
                                     std::string_view requester) {
  ComputerState& state = app.state<ComputerState>();
  std::string target;
  if (ref_arg(args)) {
    target = state.snapshot.lock()->app;
  } else {
    auto named = app_or_front(app, args);
    if (!named) return std::unexpected(named.error());
    target = named->value_or("");
  }
  if (target.empty()) {
    return std::unexpected(
        fail("No app to type into. Open one or take a user_computer_snapshot first."));
  }
  if (auto approved = approve(app, target, requester); !approved) {
    return std::unexpected(approved.error());
  }
  auto outcome = on_main(app, [&state, &args, &target]() -> JsonResult {
    if (auto activated = macos::activate(target); !activated) {
      return std::unexpected(activated.error());
    }
    auto held = state.snapshot.lock();
    const std::string_view text = any_str_arg(args, "text").value_or("");
    return macos::type_text(*held, ref_arg(args), text, flag_arg(args, "submit"));
  });
  return with_state_after(app, std::move(outcome));
}

[[nodiscard]] JsonResult key_action(const AppHandle& app, const util::Json& args,
                                    std::string_view requester) {
  const auto keys = str_arg(args, "keys");
  if (!keys) return std::unexpected(fail("keys is required."));
  auto target = target_app(app, args);
  if (!target) return std::unexpected(target.error());
  const std::string name = std::move(*target);
  if (auto approved = approve(app, name, requester); !approved) {
    return std::unexpected(approved.error());
  }
  auto outcome = on_main(app, [&name, spec = std::string(*keys)]() -> JsonResult {
    if (auto activated = macos::activate(name); !activated) {
      return std::unexpected(activated.error());
    }
    return macos::press_keys(spec);
  });
  return with_state_after(app, std::move(outcome));
}

}  // namespace

ComputerError unknown_action(std::string_view action) {
  return fail("Unknown action \"" + std::string(action) + "\".");
}

JsonResult run(const AppHandle& app, const Command& command) {
  const std::string_view action = command.action;
  switch (action.size()) {
    case 4:
      if (action == "open") return open_action(app, command);
      if (action == "drag") return drag_action(app, command);
      break;
    case 6:
      if (action == "scroll") return scroll_action(app, command);
      break;
    case 8:
      if (action == "click_at") return click_at_action(app, command);
      break;
    case 9:
      if (action == "read_file") return read_file_action(app, command);
      if (action == "shortcuts") return run_script_action(app, command, command.requester);
      break;
    case 10:
      if (action == "list_files") return list_files_action(app, command);
      if (action == "find_files") return find_files_action(app, command);
      if (action == "write_file") return write_file_action(app, command);
      if (action == "run_script") return run_script_action(app, command, command.requester);
      if (action == "screenshot") return screenshot_action(app, command);
      break;
    case 12:
      if (action == "run_shortcut") return run_script_action(app, command, command.requester);
      break;
    default:
      break;
  }
  return execute_macos(app, command, command.requester);
}

JsonResult execute_macos(const AppHandle& app, const Command& command, std::string_view requester) {
  const std::string_view action = command.action;
  switch (action.size()) {
    case 3:
      if (action == "key") return key_action(app, util::Json(command.args), requester);
      break;
    case 4:
      if (action == "apps") return apps_action(app);
      if (action == "type") return type_action(app, util::Json(command.args), requester);
      break;
    case 5:
      if (action == "click") return click_action(app, util::Json(command.args), requester);
      break;
    case 8:
      if (action == "snapshot") return snapshot_action(app, util::Json(command.args), requester);
      break;
    default:
      break;
  }
  return std::unexpected(unknown_action(action));
}

}  // namespace velto::computer
