#include "device/pairing_store.hpp"

#include <mutex>

#include "device/device_state.hpp"

namespace velto::device {

bool is_paired(const AppHandle& app) {
  auto& state = app.state<DeviceState>();
  std::lock_guard lock(state.mutex);
  return state.pairing.has_value();
}

// Placeholder until the stored pairing lands: nothing is restored yet.
void restore(const AppHandle& /*app*/) {}

}  // namespace velto::device
