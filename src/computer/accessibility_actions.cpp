#include "computer/accessibility_actions.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "computer/approvals.hpp"
#include "computer/args.hpp"
#include "computer/bridge.hpp"
#include "computer/decorate.hpp"
#include "computer/macos/activate.hpp"
#include "computer/macos/apps.hpp"
#include "computer/macos/element_actions.hpp"
#include "computer/macos/snapshot.hpp"
#include "computer/state.hpp"

namespace velto::computer {
namespace {

// The arguments of `click`. A `ref` that cannot be one is refused before the approval, a
// missing one only after it.
struct ClickArgs {
  std::optional<std::uint32_t> ref;
  bool right = false;
  bool double_click = false;
};

[[nodiscard]] Result<ClickArgs> read_click_args(const util::Json& args) {
  auto ref = ref_arg(args);
  if (!ref) return std::unexpected(ref.error());
  return ClickArgs{*ref, button_is_right(args), flag_arg(args, "double")};
}

// The arguments of `type`; `text` points into the command's arguments.
struct TypeArgs {
  std::optional<std::uint32_t> ref;
  std::string_view text;
  bool submit = false;
};

[[nodiscard]] Result<TypeArgs> read_type_args(const util::Json& args) {
  auto ref = ref_arg(args);
  if (!ref) return std::unexpected(ref.error());
  return TypeArgs{*ref, any_str_arg(args, "text").value_or(""), flag_arg(args, "submit")};
}

}  // namespace

JsonResult apps_action(const AppHandle& app, const Command& /*command*/) {
  return on_main(app, [] { return macos::apps(); });
}

JsonResult snapshot_action(const AppHandle& app, const Command& command) {
  std::optional<std::string> named;
  if (auto sent = str_arg(command.args, "app")) named = std::string(*sent);
  auto target = on_main(app, [&named] { return macos::snapshot_app(named); });
  if (!target) return std::unexpected(target.error());
  const macos::RunningApp& found = *target;
  if (auto approved = approve(app, found.name, command.requester, Grant::UseApp); !approved) {
    return std::unexpected(approved.error());
  }
  return on_main(app, [&app, &found]() -> JsonResult {
    auto held = app.state<ComputerState>().snapshot.lock();
    return macos::snapshot(found, *held);
  });
}

JsonResult click_action(const AppHandle& app, const Command& command) {
  ComputerState& state = app.state<ComputerState>();
  const std::string target = state.snapshot.lock()->app;
  if (target.empty()) return std::unexpected(fail("Take a user_computer_snapshot first."));
  const auto read = read_click_args(command.args);
  if (!read) return std::unexpected(read.error());
  const ClickArgs& args = *read;
  if (auto approved = approve(app, target, command.requester, Grant::UseApp); !approved) {
    return std::unexpected(approved.error());
  }
  auto outcome = on_main(app, [&state, &args]() -> JsonResult {
    auto held = state.snapshot.lock();
    if (!args.ref) return std::unexpected(fail("ref is required."));
    return macos::click(*held, *args.ref, args.right, args.double_click);
  });
  return with_state_after(app, std::move(outcome));
}

JsonResult type_action(const AppHandle& app, const Command& command) {
  const auto read = read_type_args(command.args);
  if (!read) return std::unexpected(read.error());
  const TypeArgs& args = *read;
  ComputerState& state = app.state<ComputerState>();
  std::string name;
  if (args.ref) {
    name = state.snapshot.lock()->app;
  } else {
    auto named = app_or_front(app, command.args);
    if (!named) return std::unexpected(named.error());
    name = named->value_or("");
  }
  if (name.empty()) {
    return std::unexpected(
        fail("No app to type into. Open one or take a user_computer_snapshot first."));
  }
  auto target = running_app(app, name);
  if (!target) return std::unexpected(target.error());
  const macos::RunningApp& found = *target;
  if (auto approved = approve(app, found.name, command.requester, Grant::UseApp); !approved) {
    return std::unexpected(approved.error());
  }
  auto outcome = on_main(app, [&state, &args, &found]() -> JsonResult {
    if (auto front = macos::bring_to_front(found); !front) return std::unexpected(front.error());
    auto held = state.snapshot.lock();
    return macos::type_text(*held, args.ref, args.text, args.submit);
  });
  return with_state_after(app, std::move(outcome));
}

JsonResult key_action(const AppHandle& app, const Command& command) {
  const auto keys = str_arg(command.args, "keys");
  if (!keys) return std::unexpected(fail("keys is required."));
  auto name = target_app(app, command.args);
  if (!name) return std::unexpected(name.error());
  auto target = running_app(app, *name);
  if (!target) return std::unexpected(target.error());
  const macos::RunningApp& found = *target;
  if (auto approved = approve(app, found.name, command.requester, Grant::UseApp); !approved) {
    return std::unexpected(approved.error());
  }
  auto outcome = on_main(app, [&found, spec = std::string(*keys)]() -> JsonResult {
    if (auto front = macos::bring_to_front(found); !front) return std::unexpected(front.error());
    return macos::press_keys(spec);
  });
  return with_state_after(app, std::move(outcome));
}

}  // namespace velto::computer
