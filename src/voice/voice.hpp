#pragma once
// Voice control: the process-wide voice flags, the entry points through which the shell starts
// dictation and switches wake listening, and the stored wake setting.
#include <atomic>
#include <optional>
#include <string>

#include "runtime/app_handle.hpp"

namespace velto::voice {

// A dictation session is running (read by the voice shortcut).
inline std::atomic<bool> LISTENING{false};
// Wake-phrase listening is switched on (read by the tray and the session code).
inline std::atomic<bool> WAKE_ON{false};

// Starts dictation in the language the web app asked for, or in the last one when none.
void start(const AppHandle& app, std::optional<std::string> language);
// Switches wake-phrase listening on or off and stores the setting.
void set_wake(const AppHandle& app, bool on);
// Switches wake listening back on at launch when the stored setting says so.
void restore(const AppHandle& app);

}  // namespace velto::voice
