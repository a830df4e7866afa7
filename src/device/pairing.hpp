#pragma once
// Pairing this computer with the user's account, and disconnecting it.
#include <expected>
#include <string>
#include <string_view>

#include "runtime/app_handle.hpp"

namespace velto::device {

// The name this computer registers under: the host name without every trailing ".local"
// (case-sensitive, nothing else trimmed); "My computer" when nothing is left.
std::string device_name(std::string_view host_name);

// The machine's host name (its node name), invalid UTF-8 replaced.
std::string host_name();

// Exchanges the sign-in code for tokens, registers this computer and stores the pairing. The
// error is the text for the user.
[[nodiscard]] std::expected<void, std::string> pair(const AppHandle& app, const std::string& code,
                                                    const std::string& verifier);

// A task: pairs this computer, tells the user and starts polling.
void complete_pairing(AppHandle app, std::string code, std::string verifier);

// A task: unregisters this computer, forgets the pairing and empties the approvals. No dialog.
void disconnect(AppHandle app);

}  // namespace velto::device
