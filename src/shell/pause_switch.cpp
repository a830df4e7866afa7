#include "shell/pause_switch.hpp"

#include <optional>

#include "computer/state.hpp"
#include "computer/takeover.hpp"
#include "shell/tray.hpp"

namespace velto {

void toggle_pause(const AppHandle& app) {
  auto& paused = app.state<computer::ComputerState>().paused;
  // One atomic flip: a pause set by a takeover or another toggle between reading the flag and
  // writing its opposite makes the exchange fail and the flip start again from the new value.
  bool was_paused = paused.load();
  while (!paused.compare_exchange_weak(was_paused, !was_paused)) {
  }
  if (was_paused) *computer::takeover::BURST.lock() = std::nullopt;
  refresh_tray(app);
}

}  // namespace velto
