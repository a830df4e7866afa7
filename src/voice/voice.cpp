// Starting dictation, switching wake listening and the stored wake setting.
#include "voice/voice.hpp"

#include <algorithm>
#include <system_error>

#include "shell/tray.hpp"
#include "util/atomic_file.hpp"
#include "util/json.hpp"
#include "util/stored_file.hpp"
#include "voice/macos.hpp"

namespace velto::voice {
namespace {

constexpr std::string_view kSettingsName = "voice.json";
constexpr std::string_view kDialogTitle = "Velto AI";

void save_setting(const AppHandle& app) {
  const auto path = settings_file(app);
  if (!path) return;
  std::error_code ignored;
  std::filesystem::create_directories(path->parent_path(), ignored);
  const util::Json setting = {{"wake", WAKE_ON.load()}};
  // A failed write keeps the old file; the setting lives on in memory until the next change.
  (void)util::write_file_atomically(*path, util::to_json_text(setting));
}

// Runs on the main thread: switches the sessions, tells the user when on-device listening is
// impossible, saves the setting and updates the tray's check mark.
void wake_step(const AppHandle& app, bool on) {
  if (macos::set_wake(app, on)) {
    WAKE_ON = false;
    platform::MessageDialog dialog;
    dialog.title = kDialogTitle;
    dialog.message = kWakeUnsupportedMessage;
    dialog.kind = platform::DialogKind::Info;
    app.show_dialog(dialog, [](platform::DialogAnswer) {});
  }
  save_setting(app);
  refresh_tray(app);
}

void post_wake_step(const AppHandle& app, bool on) {
  (void)app.run_on_main([app, on] { wake_step(app, on); });
}

}  // namespace

bool is_valid_language(std::string_view language) {
  if (language.empty() || language.size() > 16) return false;
  return std::ranges::all_of(language, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

void start(const AppHandle& app, std::optional<std::string> language) {
  std::string chosen;
  {
    std::lock_guard lock(LAST_LANG.mutex);
    if (language && is_valid_language(*language)) {
      LAST_LANG.language = *language;
      chosen = std::move(*language);
    } else if (!LAST_LANG.language.empty()) {
      chosen = LAST_LANG.language;
    } else {
      chosen = kDefaultLanguage;
    }
  }
  (void)app.run_on_main([app, chosen = std::move(chosen)] { macos::start(app, chosen); });
}

void set_wake(const AppHandle& app, bool on) {
  WAKE_ON = on;
  post_wake_step(app, on);
}

void restore(const AppHandle& app) {
  const auto path = settings_file(app);
  if (!path) return;
  const auto text = util::read_stored_file(*path);
  if (!text) return;
  const auto value = util::parse_json(*text);
  if (!value || !value->is_object()) return;
  const auto wake = value->find("wake");
  if (wake == value->end() || !wake->is_boolean() || !wake->get<bool>()) return;
  WAKE_ON = true;
  post_wake_step(app, true);
}

std::optional<std::filesystem::path> settings_file(const AppHandle& app) {
  return app.app_data_file(kSettingsName);
}

}  // namespace velto::voice
