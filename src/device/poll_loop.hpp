#pragma once
// The command poll loop: one background task that long-polls the service for commands, runs
// each through Computer use and posts its result. Commands are handled one at a time: the next
// poll goes out only after the previous result was posted.
#include <chrono>
#include <cstdint>
#include <optional>

#include "computer/command.hpp"
#include "computer/error.hpp"
#include "device/device_state.hpp"
#include "runtime/app_handle.hpp"
#include "util/json.hpp"

namespace velto::device {

// The pause after a poll that got no answer or an unexpected status, and before renewing a token
// that was renewed less than this long ago.
inline constexpr std::chrono::seconds kRetryPause{5};

// Milliseconds since the Unix epoch by the system clock; 0 before the epoch.
std::int64_t now_ms();

// Starts the poll task unless one runs.
void start_polling(const AppHandle& app);

// The loop of the poll task; returns when it ends (no pairing, a failed renewal, or the device
// unknown to the service).
void poll_loop(const AppHandle& app);

// When the poll task last renewed the access token; none before its first renewal.
using RenewedAt = std::optional<std::chrono::steady_clock::time_point>;

// Handles one command brought by a poll sent with `polled_with`, and posts its result. A result
// refused with 401 (the access token ended while the command ran) is posted once more after a
// renewal, which counts as the loop's own (`renewed_at`), while `polled_with` is still the pairing
// held; after a disconnect or a new pairing it is dropped. False when that renewal failed: the
// pairing is then removed, the user told, and the loop ends.
[[nodiscard]] bool handle(const AppHandle& app, const Pairing& polled_with,
                          const computer::Command& command, RenewedAt& renewed_at);

// Renews the access token; true on success.
bool refresh(const AppHandle& app);

// A pause of that length, taken on the blocking pool; nothing shortens it.
void sleep_secs(std::chrono::milliseconds length);

// The body posted for one command's outcome.
util::Json result_body(const std::string& command_id, const computer::JsonResult& outcome);

}  // namespace velto::device
