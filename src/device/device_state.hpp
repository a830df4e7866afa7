#pragma once
// DeviceState: the application-wide state of the Device link.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace velto::device {

// The credentials that tie this computer to the user's account.
struct Pairing {
  std::string device_id;
  std::string access_token;
  std::string refresh_token;

  bool operator==(const Pairing&) const = default;
};

struct DeviceState {
  // The current pairing, or none. Held only to copy or replace the pairing, never across a
  // network wait.
  std::mutex mutex;
  std::optional<Pairing> pairing;
  // Set while the poll task runs; at most one poll task exists.
  std::atomic<bool> polling{false};
};

}  // namespace velto::device
