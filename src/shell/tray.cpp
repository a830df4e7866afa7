#include "shell/tray.hpp"

namespace velto {

// Placeholders until the tray is built; it fills these in.
void refresh_tray(const AppHandle& /*app*/) {}
void set_busy(const AppHandle& /*app*/, bool /*busy*/) {}

}  // namespace velto
