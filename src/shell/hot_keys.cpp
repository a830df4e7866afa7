#include "shell/hot_keys.hpp"

#include <optional>

#include "device/pairing_store.hpp"
#include "shell/main_window.hpp"
#include "shell/pause_switch.hpp"
#include "util/log_line.hpp"
#include "voice/macos.hpp"
#include "voice/voice.hpp"

namespace velto {

void handle_shortcut(const AppHandle& app, const platform::HotKey& key, platform::KeyState state) {
  if (state != platform::KeyState::Pressed) return;
  if (key == kPauseShortcut) {
    if (device::is_paired(app)) toggle_pause(app);
    return;
  }
  if (key == kVoiceShortcut) {
    if (!voice::LISTENING) {
      show_main(app);
      voice::start(app, std::nullopt);
    } else {
      (void)app.run_on_main([] { voice::macos::stop(); });
    }
  }
}

platform::Status register_hot_keys(const AppHandle& app) {
  // The framework keeps the handler: it must not keep the application alive.
  const auto left_out = app.framework().register_shortcuts(
      {kPauseShortcut, kVoiceShortcut},
      [weak = app.weak()](const platform::HotKey& key, platform::KeyState state) {
        if (auto app = weak.lock()) handle_shortcut(*app, key, state);
      });
  if (!left_out) return std::unexpected(left_out.error());
  // A shortcut that cannot be had is left out; the program goes on without it.
  for (const auto& [key, why] : *left_out) {
    if (key == kPauseShortcut)
      util::log_line("device", "pintasan jeda gak kepasang: " + why);
    else
      util::log_line("voice", "pintasan suara gak kepasang: " + why);
  }
  return {};
}

}  // namespace velto
