#include "shell/tray.hpp"

#include <optional>
#include <vector>

#include "computer/state.hpp"
#include "config/app_context.hpp"
#include "device/pairing_store.hpp"
#include "shell/tray_menu.hpp"
#include "voice/voice.hpp"

namespace velto {
namespace {

constexpr const char* kConnectText = "Connect this computer\u2026";
constexpr const char* kDisconnectText = "Disconnect this computer";
constexpr const char* kPauseText = "Pause computer use";
constexpr const char* kResumeText = "Resume computer use";

constexpr const char* kBusyTitle = "\u25CF AI working";
constexpr const char* kBusyTooltip = "Velto AI is using this computer";
constexpr const char* kPausedTitle = "Paused";
constexpr const char* kPausedTooltip = "Computer use is paused. Resume from this menu.";
constexpr const char* kIdleTooltip = "Velto AI";

// The menu, top to bottom, as it is created.
std::vector<platform::MenuEntry> menu_entries() {
  using Kind = platform::MenuEntry::Kind;
  const platform::MenuEntry separator{Kind::Separator, "", "", true, false, ""};
  return {
      {Kind::Item, "open", "Open Velto AI", true, false, ""},
      separator,
      {Kind::Item, "connect", kConnectText, true, false, ""},
      {Kind::Item, "pause", kPauseText, false, false, "CmdOrCtrl+Shift+Escape"},
      separator,
      {Kind::Check, "wake", "Listen for \u201CHey Velto\u201D", true, false, ""},
      separator,
      {Kind::Item, "quit", "Quit Velto AI", true, false, ""},
  };
}

}  // namespace

platform::Status TrayItem::set_text(const std::string& text) const {
  return tray->set_item_text(id, text);
}

platform::Status TrayItem::set_enabled(bool enabled) const {
  return tray->set_item_enabled(id, enabled);
}

platform::Status TrayItem::set_checked(bool checked) const {
  return tray->set_item_checked(id, checked);
}

platform::Status build_tray(const AppHandle& app) {
  platform::TraySpec spec;
  spec.id = kTrayId;
  spec.icon = config::default_window_icon();
  if (spec.icon.rgba.empty()) return std::unexpected("the default window icon is missing");
  spec.tooltip = kIdleTooltip;
  spec.menu = menu_entries();
  // The framework keeps the handler: it must not keep the application alive.
  spec.on_menu = [weak = app.weak()](const std::string& item_id) {
    if (auto app = weak.lock()) handle_tray_menu(*app, item_id);
  };
  auto tray = app.framework().create_tray(std::move(spec));
  if (!tray) return std::unexpected(tray.error());
  // The items live in the tray's menu, so they are registered once the tray stands.
  app.manage(std::make_shared<TrayItems>(
      TrayItems{{*tray, "connect"}, {*tray, "pause"}, {*tray, "wake"}}));
  refresh_tray(app);
  return {};
}

void refresh_tray(const AppHandle& app) {
  const auto items = app.try_state<TrayItems>();
  if (!items) return;
  const bool paired = device::is_paired(app);
  const bool paused = app.state<computer::ComputerState>().paused;
  (void)items->connect.set_text(paired ? kDisconnectText : kConnectText);
  (void)items->pause.set_enabled(paired);
  (void)items->pause.set_text(paused ? kResumeText : kPauseText);
  (void)items->wake.set_checked(voice::WAKE_ON);
  set_busy(app, false);
}

void set_busy(const AppHandle& app, bool busy) {
  const bool paused = app.state<computer::ComputerState>().paused;
  const auto tray = app.tray(kTrayId);
  if (!tray) return;
  std::optional<std::string> title;
  std::string tooltip = kIdleTooltip;
  if (busy) {
    title = kBusyTitle;
    tooltip = kBusyTooltip;
  } else if (paused) {
    title = kPausedTitle;
    tooltip = kPausedTooltip;
  }
  (void)tray->set_title(std::move(title));
  (void)tray->set_tooltip(tooltip);
}

}  // namespace velto
