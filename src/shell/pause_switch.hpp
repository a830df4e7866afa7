#pragma once
// The pause switch of computer use, worked by the tray item "pause" and the pause shortcut.
#include "runtime/app_handle.hpp"

namespace velto {

// Flips the paused flag; resuming also ends the takeover burst, so that the next command starts
// a fresh one. Then refreshes the tray.
void toggle_pause(const AppHandle& app);

}  // namespace velto
