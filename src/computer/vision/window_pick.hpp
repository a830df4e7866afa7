#pragma once
// Which window a screenshot of "app" shows: the scan over the on-screen window list.
#include <sys/types.h>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows.hpp"

namespace velto::computer::vision {

// Windows under 80 points wide or tall are never captured.
inline constexpr std::int64_t kMinSide = 80;

// Whether the capture list keeps the description: it needs a window-name and an owner-name
// entry, is not the Window Server's status indicator, and may be shared.
bool capturable(const platform::windows::WindowInfo& window);

// A size or position in whole points; 0 when the description has no bounds.
struct WholeBounds {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};
WholeBounds whole_bounds(const platform::windows::WindowInfo& window);

// The query of an app argument: trimmed and lower-cased.
std::string window_query(std::string_view app);

// Which windows a query matches.
enum class WindowMatch {
  AppOrTitle,  // the app name or the title contains the query: an app argument as sent
  OwnedBy,     // the app name is the query: the windows of an app that was approved by name
};

// The index of the best window among `windows` (already limited to capturable ones), front to
// back: windows of this program and minimized ones are skipped (an unreadable minimized flag
// skips too), the window must match the query, both sides must be at least 80 points; a window
// of the active app beats any other, then the larger area wins, and of equal ones the earlier
// stays.
std::optional<std::size_t> pick_window(const std::vector<platform::windows::WindowInfo>& windows,
                                       std::string_view query, pid_t own_pid,
                                       std::optional<pid_t> active_pid,
                                       WindowMatch match = WindowMatch::AppOrTitle);

}  // namespace velto::computer::vision
