#include "shell/pause_switch.hpp"

#include <optional>

#include "computer/state.hpp"
#include "computer/takeover.hpp"
#include "shell/tray.hpp"

namespace velto {

void toggle_pause(const AppHandle& app) {
  auto& paused = app.state<computer::ComputerState>().paused;
  const bool was_paused = paused.load();
  paused.store(!was_paused);
  if (was_paused) *computer::takeover::BURST.lock() = std::nullopt;
  refresh_tray(app);
}

}  // namespace velto
