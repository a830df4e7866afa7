#include "shell/pause_switch.hpp"

#include <optional>

#include "computer/state.hpp"
#include "computer/takeover.hpp"
#include "shell/tray.hpp"

namespace velto {

void toggle_pause(const AppHandle& app) {
  const bool resumed = flip_once(app.state<computer::ComputerState>().paused);
  if (resumed) *computer::takeover::BURST.lock() = std::nullopt;
  refresh_tray(app);
}

}  // namespace velto
