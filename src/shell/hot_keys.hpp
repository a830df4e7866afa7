#pragma once
// The two system-wide shortcuts: Cmd+Shift+Esc pauses or resumes computer use while the
// computer is paired; Option+Space starts or stops dictation.
#include "platform/framework.hpp"
#include "runtime/app_handle.hpp"

namespace velto {

inline const platform::HotKey kPauseShortcut{platform::kCommand | platform::kShift, "Escape"};
inline const platform::HotKey kVoiceShortcut{platform::kOption, "Space"};

// The shortcut handler, on the main thread: only a press acts.
void handle_shortcut(const AppHandle& app, const platform::HotKey& key, platform::KeyState state);

// Registers the pause shortcut, then the voice shortcut, with the shortcut handler.
[[nodiscard]] platform::Status register_hot_keys(const AppHandle& app);

}  // namespace velto
