#include "computer/vision/window_pick.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "util/text.hpp"

namespace velto::computer::vision {
namespace {

// Whole points, cut toward zero and kept within the 32-bit range of a window size.
std::int64_t whole(double points) {
  if (std::isnan(points)) return 0;
  constexpr double kLimit = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int64_t>(std::clamp(std::trunc(points), -kLimit, kLimit));
}

}  // namespace

bool capturable(const platform::windows::WindowInfo& window) {
  if (!window.name || !window.owner_name) return false;
  if (*window.owner_name == "Window Server" && *window.name == "StatusIndicator") return false;
  return window.sharing_state.value_or(1) != 0;
}

WholeBounds whole_bounds(const platform::windows::WindowInfo& window) {
  if (!window.bounds) return {};
  const auto& b = *window.bounds;
  return {whole(b.x), whole(b.y), whole(b.width), whole(b.height)};
}

std::string window_query(std::string_view app) {
  return util::lowercase(util::trim(app));
}

std::optional<std::size_t> pick_window(const std::vector<platform::windows::WindowInfo>& windows,
                                       std::string_view query, pid_t own_pid,
                                       std::optional<pid_t> active_pid, WindowMatch match) {
  struct Best {
    std::size_t index;
    bool focused;
    std::int64_t area;
  };
  std::optional<Best> best;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const auto& w = windows[i];
    if (w.owner_pid && *w.owner_pid == own_pid) continue;
    if (!w.minimized || *w.minimized) continue;
    const std::string app = util::lowercase(w.owner_name.value_or(""));
    const std::string title = util::lowercase(w.name.value_or(""));
    const bool matches = match == WindowMatch::OwnedBy ? app == query
                                                       : app.find(query) != std::string::npos ||
                                                             title.find(query) != std::string::npos;
    if (!matches) continue;
    const WholeBounds bounds = whole_bounds(w);
    if (bounds.width < kMinSide || bounds.height < kMinSide) continue;
    const bool focused = active_pid && w.owner_pid && *w.owner_pid == *active_pid;
    const std::int64_t area = bounds.width * bounds.height;
    if (!best || (focused && !best->focused) || (focused == best->focused && area > best->area)) {
      best = Best{i, focused, area};
    }
  }
  if (!best) return std::nullopt;
  return best->index;
}

}  // namespace velto::computer::vision
