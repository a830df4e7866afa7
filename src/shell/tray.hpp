#pragma once
// The menu-bar tray: its items follow the pairing, the pause switch and the voice setting, and
// its title shows when a command runs.
#include "runtime/app_handle.hpp"

namespace velto {

// Brings the tray items' texts, enabled states and check marks up to date.
void refresh_tray(const AppHandle& app);

// Shows or clears the busy indicator while a command runs.
void set_busy(const AppHandle& app, bool busy);

}  // namespace velto
