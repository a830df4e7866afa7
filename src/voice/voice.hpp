#pragma once
// Voice control: the process-wide voice values, the entry points through which the shell starts
// dictation and switches wake listening, the stored wake setting, and the events to the page
// (calls on the page's object window.__veltoVoice in the main window).
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/app_handle.hpp"

namespace velto::voice {

// A dictation session is running (read by the voice shortcut).
inline std::atomic<bool> LISTENING{false};
// Wake-phrase listening is switched on (read by the tray and the session code).
inline std::atomic<bool> WAKE_ON{false};

// The last valid dictation language the web app asked for; empty until one arrives.
struct LastLanguage {
  std::mutex mutex;
  std::string language;
};
inline LastLanguage LAST_LANG;

// The dictation language when none or an invalid one is given and none was remembered.
inline constexpr std::string_view kDefaultLanguage = "en-US";
// Shown when wake listening cannot be switched on.
inline constexpr std::string_view kWakeUnsupportedMessage =
    "This computer can't listen for \"Hey Velto\" on-device. Use Option-Space or the microphone "
    "button instead.";

// Whether the page's language can be handed to the recognizer: 1 to 16 ASCII letters, digits,
// hyphens and underscores.
bool is_valid_language(std::string_view language);

// Chooses the dictation language and starts dictation on the main thread. Any thread.
void start(const AppHandle& app, std::optional<std::string> language);
// Stores the new setting at once and switches wake listening on the main thread. Any thread.
void set_wake(const AppHandle& app, bool on);
// Switches wake listening back on at launch when voice.json says so.
void restore(const AppHandle& app);
// The path of voice.json in the application data folder; none when it cannot be resolved.
std::optional<std::filesystem::path> settings_file(const AppHandle& app);

// Evaluates "window.__veltoVoice && window.__veltoVoice." + call in the main window; does
// nothing without that window. Any thread.
void emit(const AppHandle& app, std::string_view call);
// Stores LISTENING, then sends the listening call.
void set_listening(const AppHandle& app, bool on);
void emit_transcript(const AppHandle& app, std::string_view text, bool final);
void emit_error(const AppHandle& app, std::string_view code);

}  // namespace velto::voice
