#pragma once
// AppleScript: the size check, the apps a script addresses, and running it with osascript.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "computer/error.hpp"

namespace velto::computer::script {

inline constexpr std::size_t kMaxScriptChars = 3000;

// Fails with "script is required." for a blank script and with the length message for one of
// more than kMaxScriptChars characters.
[[nodiscard]] Result<void> check_size(std::string_view script);

// The names in `application "NAME"` (the word in any ASCII case, one blank, a double quote),
// trimmed, in the order of first appearance, each once regardless of ASCII case.
std::vector<std::string> applescript_targets(std::string_view script);

// A script is broad unless it addresses exactly one app and uses none of the phrases that
// reach beyond it (shell scripts, other scripts, System Events, osascript).
bool applescript_is_broad(std::string_view script);

// The key under which "Always allow" remembers a script that is not broad: "applescript:", its
// one app in lower case, ":" and the SHA-256 of the script's exact bytes in lower-case
// hexadecimal. A remembered grant thus runs that very script again and nothing else, whatever
// the script addresses past its app. A broad script has no key and is asked for at every run.
std::optional<std::string> applescript_key(std::string_view script);

// Runs the script with osascript -e. Apple-event error -1743 (no permission to control the
// app) becomes the coded error AUTOMATION_PERMISSION_MISSING.
[[nodiscard]] JsonResult run_applescript(const std::string& script);

}  // namespace velto::computer::script
