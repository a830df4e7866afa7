#include "shell/tray_menu.hpp"

#include "device/pairing.hpp"
#include "device/pairing_store.hpp"
#include "runtime/runtime.hpp"
#include "shell/login.hpp"
#include "shell/main_window.hpp"
#include "shell/pause_switch.hpp"
#include "voice/voice.hpp"

namespace velto {
namespace {

// "connect" acts on the pairing at the moment of the click, not on the text it shows.
void connect_or_disconnect(const AppHandle& app) {
  if (device::is_paired(app))
    runtime::spawn([app] { device::disconnect(app); });
  else
    begin_login(app, LoginPurpose::Pair);
}

void switch_wake(const AppHandle& app) {
  voice::set_wake(app, !voice::WAKE_ON);
}

void quit(const AppHandle& app) {
  app.exit(0);
}

struct MenuAction {
  std::string_view id;
  void (*act)(const AppHandle&);
};

constexpr MenuAction kMenuActions[] = {
    {"open", show_main},     {"connect", connect_or_disconnect},
    {"pause", toggle_pause}, {"wake", switch_wake},
    {"quit", quit},
};

}  // namespace

void handle_tray_menu(const AppHandle& app, std::string_view item_id) {
  for (const auto& action : kMenuActions)
    if (action.id == item_id) return action.act(app);
}

}  // namespace velto
