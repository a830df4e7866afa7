#include "computer/screen_actions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "computer/approvals.hpp"
#include "computer/args.hpp"
#include "computer/bridge.hpp"
#include "computer/decorate.hpp"
#include "computer/macos/activate.hpp"
#include "computer/state.hpp"
#include "computer/vision/capture.hpp"
#include "computer/vision/pointer.hpp"
#include "computer/vision/window_pick.hpp"

namespace velto::computer {
namespace {

// The running app that `name` finds, approved by its own name and brought to the front in its
// own main-thread turn. The pointer operation checks again that it is in front right before its
// events.
[[nodiscard]] Result<macos::RunningApp> approve_and_activate(const AppHandle& app,
                                                             std::string_view name,
                                                             std::string_view requester) {
  auto target = running_app(app, name);
  if (!target) return target;
  if (auto approved = approve(app, target->name, requester, Grant::UseApp); !approved) {
    return std::unexpected(approved.error());
  }
  if (auto activated = on_main(app, [&target] { macos::activate(*target); }); !activated) {
    return std::unexpected(activated.error());
  }
  return target;
}

// The app a drag or scroll acts on (`app`, else the app of the stored screenshot, else the app
// in front), approved and brought to the front.
[[nodiscard]] Result<macos::RunningApp> pointer_app(const AppHandle& app, const Command& command,
                                                    const std::optional<LastShot>& shot) {
  auto name = shot && !str_arg(command.args, "app") ? Result<std::string>(shot->app)
                                                    : target_app(app, command.args);
  if (!name) return std::unexpected(name.error());
  return approve_and_activate(app, *name, command.requester);
}

// Runs the pointer operation on the main thread only while the app is in front.
template <class Operation>
[[nodiscard]] JsonResult in_front(const AppHandle& app, const macos::RunningApp& target,
                                  Operation operation) {
  return on_main(app, [&target, &operation]() -> JsonResult {
    if (auto front = macos::ensure_in_front(target.name); !front) {
      return std::unexpected(front.error());
    }
    return operation();
  });
}

// The arguments of `click_at`, in screenshot pixels.
struct ClickAtArgs {
  std::optional<double> x;
  std::optional<double> y;
  bool right = false;
  bool double_click = false;
};

ClickAtArgs read_click_at_args(const util::Json& args) {
  return {num_arg(args, "x"), num_arg(args, "y"), button_is_right(args), flag_arg(args, "double")};
}

}  // namespace

std::int32_t scroll_amount_arg(const util::Json& args) {
  const auto amount = num_arg(args, "amount");
  if (!amount) return 5;
  if (std::isnan(*amount)) return 0;
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(std::trunc(*amount), kMin, kMax));
}

JsonResult screenshot_action(const AppHandle& app, const Command& command) {
  auto name = target_app(app, command.args);
  if (!name) return std::unexpected(name.error());
  // The window first: the approval asked for is that of the app that owns it.
  auto window = blocking([query = std::move(*name)] {
    return vision::choose_window(query, vision::WindowMatch::AppOrTitle);
  });
  if (!window) return std::unexpected(window.error());
  if (auto approved = approve(app, window->owner, command.requester, Grant::UseApp); !approved) {
    return std::unexpected(approved.error());
  }
  auto captured = blocking([chosen = *window] { return vision::capture(chosen); });
  if (!captured) return std::unexpected(captured.error());
  *app.state<ComputerState>().last_shot.lock() = std::move(captured->shot);
  return std::move(captured->value);
}

JsonResult click_at_action(const AppHandle& app, const Command& command) {
  const ClickAtArgs args = read_click_at_args(command.args);
  const std::optional<LastShot> shot = app.state<ComputerState>().last_shot.copy();
  if (!shot) return std::unexpected(fail("Take a user_computer_screenshot first."));
  if (!args.x) return std::unexpected(fail("x is required."));
  if (!args.y) return std::unexpected(fail("y is required."));
  auto target = approve_and_activate(app, shot->app, command.requester);
  if (!target) return std::unexpected(target.error());
  auto outcome = in_front(app, *target, [&shot, &args] {
    return vision::click_at(*shot, args.right, args.double_click, *args.x, *args.y);
  });
  return with_screenshot_after(app, target->name, std::move(outcome));
}

JsonResult drag_action(const AppHandle& app, const Command& command) {
  const std::optional<LastShot> shot = app.state<ComputerState>().last_shot.copy();
  auto target = pointer_app(app, command, shot);
  if (!target) return std::unexpected(target.error());
  if (!shot) {
    return std::unexpected(
        fail("Take a user_computer_screenshot first; drag points are screenshot pixels."));
  }
  auto points = points_arg(command.args);
  if (!points) return std::unexpected(points.error());
  auto outcome = in_front(app, *target, [&shot, &points] { return vision::drag(*shot, *points); });
  return with_screenshot_after(app, target->name, std::move(outcome));
}

JsonResult scroll_action(const AppHandle& app, const Command& command) {
  const std::optional<LastShot> shot = app.state<ComputerState>().last_shot.copy();
  auto target = pointer_app(app, command, shot);
  if (!target) return std::unexpected(target.error());
  const std::string direction(str_arg(command.args, "direction").value_or("down"));
  const std::int32_t amount = scroll_amount_arg(command.args);
  std::optional<ScreenPixel> point;
  const auto x = num_arg(command.args, "x");
  const auto y = num_arg(command.args, "y");
  if (x && y) point = ScreenPixel{*x, *y};
  auto outcome = in_front(app, *target, [&shot, &point, &direction, amount] {
    return vision::scroll(shot, point, direction, amount);
  });
  return with_screenshot_after(app, target->name, std::move(outcome));
}

}  // namespace velto::computer
