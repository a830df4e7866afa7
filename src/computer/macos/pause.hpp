#pragma once
// The fixed pauses that the accessibility operations make on the main thread (after switching
// on an app's accessibility, after activating an app, between the clicks of a double click).
#include <functional>

namespace velto::computer::macos {

// Blocks the calling thread for `ms` milliseconds.
void pause_ms(int ms);

// Tests observe the pauses made (the pause itself still happens); an empty function stops it.
void set_pause_observer(std::function<void(int ms)> observer);

}  // namespace velto::computer::macos
