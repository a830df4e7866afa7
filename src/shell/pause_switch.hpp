#pragma once
// The pause switch of computer use, worked by the tray item "pause" and the pause shortcut.
#include "runtime/app_handle.hpp"

namespace velto {

// Flips the paused flag; resuming also ends the takeover burst, so that the next command starts
// a fresh one. Then refreshes the tray. Runs on the main thread only.
void toggle_pause(const AppHandle& app);

// The flip itself: reads the flag, stores the opposite of the value read, once, and returns the
// value read. Only the main thread flips the flag; a takeover only ever sets it, and may do so
// between the read and the store: a flip from "not paused" then still ends paused, and does not
// count as a resume. Generic over the flag so that a test can place a takeover in between.
template <class Flag>
[[nodiscard]] bool flip_once(Flag& paused) {
  const bool was_paused = paused.load();
  paused.store(!was_paused);
  return was_paused;
}

}  // namespace velto
