#pragma once
// DeviceSeam: what a test may change in the Device link, held on the application handle like
// any state object. The program registers none and runs with the defaults; a test registers its
// own before the link's tasks start and may change it only while none runs.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "config/build_settings.hpp"
#include "device/poll_loop.hpp"
#include "device/service_client.hpp"
#include "runtime/app_handle.hpp"

namespace velto::device {

struct DeviceSeam {
  // The service of both keychain items. Tests that share one Secret Service give each process
  // a service of its own.
  std::string keychain_service{config::kIdentifier};
  // The loop's pause, and the time-outs of the requests it sends, shortened.
  std::chrono::milliseconds pause = kRetryPause;
  std::chrono::milliseconds poll_timeout = kPollTimeout;
  std::chrono::milliseconds renewal_timeout = kRenewalTimeout;
  std::chrono::milliseconds result_timeout = kResultTimeout;
  // The clock that decides whether a command has expired.
  std::function<std::int64_t()> clock = now_ms;
};

// A copy of the seam registered on the application, else the defaults.
inline DeviceSeam seam(const AppHandle& app) {
  if (const auto registered = app.try_state<DeviceSeam>()) return *registered;
  return {};
}

}  // namespace velto::device
