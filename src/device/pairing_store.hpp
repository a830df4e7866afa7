#pragma once
// The one pairing of this computer with the user's account: held in DeviceState, stored across
// launches in device.json (the device id) and in the keychain (the two tokens). Every change of
// the pairing goes through save(); none of these operations reports an error.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "device/device_state.hpp"
#include "runtime/app_handle.hpp"

namespace velto::device {

// The keychain accounts of the two tokens. Their service is the compiled-in identifier
// (DeviceSeam::keychain_service).
inline constexpr std::string_view kAccessTokenAccount = "access_token";
inline constexpr std::string_view kRefreshTokenAccount = "refresh_token";

// device.json in the application data folder; none when the folder cannot be resolved.
std::optional<std::filesystem::path> pairing_file(const AppHandle& app);

// A copy of the held pairing.
std::optional<Pairing> current(const AppHandle& app);

// Whether a pairing is held.
bool is_paired(const AppHandle& app);

// With a pairing: stores it (device.json and the keychain) and makes it current. With none:
// removes the stored form and unpairs. Then refreshes the tray. Storage failures are ignored:
// the held pairing changes all the same.
void save(const AppHandle& app, const std::optional<Pairing>& pairing);

// Loads the stored pairing, makes it current, refreshes the tray and starts the poll task,
// without contacting the service. Tokens still found in device.json move into the keychain.
// A missing or unreadable stored pairing leaves the computer unpaired, silently, and leaves
// the file and the keychain items as they were.
void restore(const AppHandle& app);

}  // namespace velto::device
