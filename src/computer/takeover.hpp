#pragma once
// Takeover detection: whether the user has pressed a mouse button or a key since this
// program's own last action, judged per burst of commands.
#include <sys/types.h>
#include <chrono>
#include <functional>
#include <optional>

#include "computer/locked.hpp"
#include "platform/events.hpp"

namespace velto::computer::takeover {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// The current burst of commands.
struct Burst {
  Instant last_check;  // when user_took_over last ran within this burst
  Instant baseline;    // input at or before baseline + 700 ms does not count
};

// The process-wide burst; none at start and after computer use is resumed. Never held during
// the input-timing and front-app queries.
extern Locked<std::optional<Burst>> BURST;

// Commands further apart than this open a new burst (whole seconds elapsed above 89).
inline constexpr std::chrono::seconds kBurstGap{90};
// Input this soon after the baseline does not count.
inline constexpr std::chrono::milliseconds kGrace{700};

// True when the user has taken over the mouse or keyboard since the baseline.
bool user_took_over();
// Moves the baseline of the current burst to now; nothing without a burst.
void mark_baseline();

// What the detector reads of the world. The default reads the monotonic clock, the system's
// input timing and front-most application, and this process's id.
struct Environment {
  std::function<Instant()> now;
  std::function<double(platform::events::EventType)> seconds_since_last;
  // The pid of the front-most application; none when no application is in front.
  std::function<std::optional<pid_t>()> frontmost_pid;
  std::function<pid_t()> own_pid;
};
Environment system_environment();
// Replaces what the detector reads (tests); returns the previous environment.
Environment set_environment(Environment environment);

}  // namespace velto::computer::takeover
