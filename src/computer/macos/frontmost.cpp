#include "computer/macos/frontmost.hpp"

#include "computer/macos/apps.hpp"
#include "platform/windows.hpp"

namespace velto::computer::macos {

std::optional<std::string> frontmost_app() {
  const std::vector<RunningApp> apps = running_apps();
  // The window list runs from front to back; the first ordinary window of a listed app decides.
  if (auto windows = platform::windows::copy_window_info()) {
    for (const platform::windows::WindowInfo& window : *windows) {
      if (!window.layer || !window.owner_pid || *window.layer != 0) continue;
      for (const RunningApp& app : apps) {
        if (app.pid == *window.owner_pid) return app.name;
      }
    }
  }
  for (const RunningApp& app : apps) {
    if (app.active) return app.name;
  }
  return std::nullopt;
}

}  // namespace velto::computer::macos
