#pragma once
#include <string>

namespace platform::qt {

// The key code of a key name ("Escape", "Space", "a", ...) on the display; 0 when unknown.
unsigned x11_keycode(void* display, const std::string& key);

}  // namespace platform::qt
