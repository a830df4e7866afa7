#pragma once
// The one pairing of this computer with the user's account: held in DeviceState, stored across
// launches in device.json (the device id) and in the keychain (the two tokens).
#include "runtime/app_handle.hpp"

namespace velto::device {

// Whether a pairing is held.
bool is_paired(const AppHandle& app);

// Loads the stored pairing, makes it current, refreshes the tray and starts the poll task.
// A missing or unreadable stored pairing leaves the computer unpaired, silently.
void restore(const AppHandle& app);

}  // namespace velto::device
