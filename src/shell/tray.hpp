#pragma once
// The menu-bar tray: its items follow the pairing, the pause switch and the voice setting, and
// its title and tooltip show when a command runs and when computer use is paused.
#include <memory>
#include <string>
#include <string_view>

#include "platform/framework.hpp"
#include "runtime/app_handle.hpp"

namespace velto {

inline constexpr std::string_view kTrayId = "main";

// One menu item of the tray whose text or state changes at run time.
struct TrayItem {
  std::shared_ptr<platform::Tray> tray;
  std::string id;

  [[nodiscard]] platform::Status set_text(const std::string& text) const;
  [[nodiscard]] platform::Status set_enabled(bool enabled) const;
  [[nodiscard]] platform::Status set_checked(bool checked) const;
};

// Application-wide state object, registered by build_tray: the three items that refresh_tray
// brings up to date.
struct TrayItems {
  TrayItem connect;
  TrayItem pause;
  TrayItem wake;
};

// Builds the tray icon "main" with its menu, registers TrayItems and refreshes the tray once.
// An item, menu or icon that cannot be built is returned as the error.
[[nodiscard]] platform::Status build_tray(const AppHandle& app);

// Brings the tray items' texts, enabled states and check marks up to date, and clears the busy
// indicator. Nothing before the tray is built; a failing setter is dropped and the next one is
// still applied.
void refresh_tray(const AppHandle& app);

// Sets the icon's title and tooltip: busy (a command runs) wins over paused. Nothing without
// the tray icon; failures are dropped.
void set_busy(const AppHandle& app, bool busy);

}  // namespace velto
