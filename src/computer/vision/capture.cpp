#include "computer/vision/capture.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "computer/vision/image.hpp"
#include "computer/vision/window_pick.hpp"
#include "platform/windows.hpp"
#include "platform/workspace.hpp"
#include "util/quoted.hpp"

namespace velto::computer::vision {
namespace {

namespace windows = platform::windows;

// The window with that number in a fresh listing; none when it is gone or the list fails.
std::optional<windows::WindowInfo> read_anew(std::int64_t number) {
  auto listed = windows::copy_window_info();
  if (!listed) return std::nullopt;
  for (auto& window : *listed) {
    if (window.number == number) return std::move(window);
  }
  return std::nullopt;
}

std::optional<pid_t> active_pid() {
  if (auto front = platform::workspace::frontmost_application()) return front->pid;
  return std::nullopt;
}

}  // namespace

Result<ChosenWindow> choose_window(std::string_view app, WindowMatch match) {
  if (!windows::preflight_screen_capture_access()) {
    (void)windows::request_screen_capture_access();
    return std::unexpected(ComputerError::coded("SCREEN_PERMISSION_MISSING"));
  }
  const std::string query = window_query(app);

  auto listed = windows::copy_window_info();
  if (!listed) return std::unexpected(fail("Could not list windows: " + listed.error()));
  std::vector<windows::WindowInfo> candidates;
  for (auto& window : *listed) {
    if (capturable(window)) candidates.push_back(std::move(window));
  }
  const auto best =
      pick_window(candidates, query, platform::workspace::own_pid(), active_pid(), match);
  if (!best) {
    return std::unexpected(
        fail("No visible window for \"" + util::quoted(app) + "\". Open it first."));
  }
  const windows::WindowInfo& chosen = candidates[*best];
  if (!chosen.number) {
    return std::unexpected(fail("Could not capture the window: it has no number"));
  }
  // Capturable windows always name their owner.
  return ChosenWindow{*chosen.number, chosen.owner_name.value_or("")};
}

Result<Capture> capture(std::string_view app, WindowMatch match) {
  auto chosen = choose_window(app, match);
  if (!chosen) return std::unexpected(chosen.error());
  return capture(*chosen);
}

Result<Capture> capture(const ChosenWindow& window) {
  const std::int64_t number = window.number;
  auto image = windows::create_image(number);
  if (!image) return std::unexpected(fail("Could not capture the window: " + image.error()));
  auto encoded = encode_screenshot(RgbaImage{image->width, image->height, std::move(image->rgba)});
  if (!encoded) return std::unexpected(encoded.error());

  // The result describes the window as it is now, each property with its own fallback.
  const auto now = read_anew(number);
  const WholeBounds bounds = now ? whole_bounds(*now) : WholeBounds{};
  const bool has_bounds = now && now->bounds;
  const double width_points =
      has_bounds ? static_cast<double>(bounds.width) : static_cast<double>(encoded->width);
  const double scale = (width_points == 0 || encoded->width == 0)
                           ? 1.0
                           : width_points / static_cast<double>(encoded->width);
  LastShot shot{now && now->owner_name ? *now->owner_name : window.owner,
                static_cast<double>(bounds.x),
                static_cast<double>(bounds.y),
                scale,
                encoded->width,
                encoded->height};
  util::Json value = {
      {"app", shot.app},
      {"height", encoded->height},
      {"image", {{"base64", std::move(encoded->base64)}, {"mimeType", "image/jpeg"}}},
      {"width", encoded->width},
      {"window", now && now->name ? *now->name : std::string()},
  };
  return Capture{std::move(value), std::move(shot)};
}

}  // namespace velto::computer::vision
