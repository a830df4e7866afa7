#pragma once
// Pairing this computer with the user's account, and disconnecting it.
#include <string>

#include "runtime/app_handle.hpp"

namespace velto::device {

// A task: exchanges the sign-in code for tokens, registers this computer, stores the pairing,
// tells the user and starts polling.
void complete_pairing(AppHandle app, std::string code, std::string verifier);

// A task: unregisters this computer, forgets the pairing and empties the approvals.
void disconnect(AppHandle app);

}  // namespace velto::device
