#include "computer/macos/frontmost.hpp"

#include "platform/windows.hpp"

namespace velto::computer::macos {

std::optional<RunningApp> frontmost_running_app() {
  const std::vector<RunningApp> apps = running_apps();
  // The window list runs from front to back; the first ordinary window of a listed app decides.
  if (auto windows = platform::windows::copy_window_info()) {
    for (const platform::windows::WindowInfo& window : *windows) {
      if (!window.layer || !window.owner_pid || *window.layer != 0) continue;
      for (const RunningApp& app : apps) {
        if (app.pid == *window.owner_pid) return app;
      }
    }
  }
  for (const RunningApp& app : apps) {
    if (app.active) return app;
  }
  return std::nullopt;
}

std::optional<std::string> frontmost_app() {
  if (auto front = frontmost_running_app()) return std::move(front->name);
  return std::nullopt;
}

}  // namespace velto::computer::macos
