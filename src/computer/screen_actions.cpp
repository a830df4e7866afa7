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

namespace velto::computer {
namespace {

// Approval, then the app brought to the front in its own main-thread turn.
[[nodiscard]] Result<void> approve_and_activate(const AppHandle& app, const std::string& name,
                                                std::string_view requester) {
  if (auto approved = approve(app, name, requester, Grant::UseApp); !approved) return approved;
  return on_main(app, [&name] { return macos::activate(name); });
}

// The app a drag or scroll acts on (`app`, else the app of the stored screenshot, else the app
// in front), approved and brought to the front.
[[nodiscard]] Result<std::string> pointer_app(const AppHandle& app, const Command& command,
                                              const std::optional<LastShot>& shot) {
  auto name = shot && !str_arg(command.args, "app") ? Result<std::string>(shot->app)
                                                    : target_app(app, command.args);
  if (!name) return name;
  if (auto ready = approve_and_activate(app, *name, command.requester); !ready) {
    return std::unexpected(ready.error());
  }
  return name;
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
  auto target = target_app(app, command.args);
  if (!target) return std::unexpected(target.error());
  const std::string name = std::move(*target);
  if (auto approved = approve(app, name, command.requester, Grant::UseApp); !approved) {
    return std::unexpected(approved.error());
  }
  auto captured = blocking([name] { return vision::capture(name); });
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
  if (auto ready = approve_and_activate(app, shot->app, command.requester); !ready) {
    return std::unexpected(ready.error());
  }
  auto outcome = on_main(app, [&shot, &args] {
    return vision::click_at(*shot, args.right, args.double_click, *args.x, *args.y);
  });
  return with_screenshot_after(app, shot->app, std::move(outcome));
}

JsonResult drag_action(const AppHandle& app, const Command& command) {
  const std::optional<LastShot> shot = app.state<ComputerState>().last_shot.copy();
  auto name = pointer_app(app, command, shot);
  if (!name) return std::unexpected(name.error());
  if (!shot) {
    return std::unexpected(
        fail("Take a user_computer_screenshot first; drag points are screenshot pixels."));
  }
  auto points = points_arg(command.args);
  if (!points) return std::unexpected(points.error());
  auto outcome = on_main(app, [&shot, &points] { return vision::drag(*shot, *points); });
  return with_screenshot_after(app, *name, std::move(outcome));
}

JsonResult scroll_action(const AppHandle& app, const Command& command) {
  const std::optional<LastShot> shot = app.state<ComputerState>().last_shot.copy();
  auto name = pointer_app(app, command, shot);
  if (!name) return std::unexpected(name.error());
  const std::string direction(str_arg(command.args, "direction").value_or("down"));
  const std::int32_t amount = scroll_amount_arg(command.args);
  std::optional<ScreenPixel> point;
  const auto x = num_arg(command.args, "x");
  const auto y = num_arg(command.args, "y");
  if (x && y) point = ScreenPixel{*x, *y};
  auto outcome = on_main(app, [&shot, &point, &direction, amount] {
    return vision::scroll(shot, point, direction, amount);
  });
  return with_screenshot_after(app, *name, std::move(outcome));
}

}  // namespace velto::computer
