// Key names to X11 key codes; kept apart because Xlib's macros clash with Qt and the seam.
#include "qt/x11_keys.hpp"

#include <X11/Xlib.h>

namespace platform::qt {

unsigned x11_keycode(void* display, const std::string& key) {
  const std::string name = key == "Space" ? "space" : key;
  const KeySym symbol = XStringToKeysym(name.c_str());
  if (symbol == NoSymbol) return 0;
  return XKeysymToKeycode(static_cast<Display*>(display), symbol);
}

}  // namespace platform::qt
