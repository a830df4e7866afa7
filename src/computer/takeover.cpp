#include "computer/takeover.hpp"

#include <cmath>
#include <memory>
#include <mutex>

#include "platform/workspace.hpp"

namespace velto::computer::takeover {

Locked<std::optional<Burst>> BURST;

namespace {

using platform::events::EventType;

// What the detector reads; replaced only by tests. Its own small lock guards the pointer, and
// is never held together with BURST.
std::mutex environment_mutex;
std::shared_ptr<const Environment> environment_ptr;

std::shared_ptr<const Environment> environment() {
  std::lock_guard lock(environment_mutex);
  if (!environment_ptr) environment_ptr = std::make_shared<const Environment>(system_environment());
  return environment_ptr;
}

// Seconds since the latest left or right mouse-button down or key down: the smallest finite
// answer, negative read as 0; none when no answer is finite.
std::optional<double> seconds_since_input(const Environment& env) {
  std::optional<double> smallest;
  for (EventType type : {EventType::LeftMouseDown, EventType::RightMouseDown, EventType::KeyDown}) {
    const double seconds = env.seconds_since_last(type);
    if (!std::isfinite(seconds)) continue;
    if (!smallest || seconds < *smallest) smallest = seconds;
  }
  if (smallest && *smallest < 0) smallest = 0.0;
  return smallest;
}

}  // namespace

Environment system_environment() {
  return {
      [] { return Clock::now(); },
      [](EventType type) { return platform::events::seconds_since_last(type); },
      []() -> std::optional<pid_t> {
        auto front = platform::workspace::frontmost_application();
        if (!front) return std::nullopt;
        return front->pid;
      },
      [] { return platform::workspace::own_pid(); },
  };
}

Environment set_environment(Environment replacement) {
  auto previous = environment();
  std::lock_guard lock(environment_mutex);
  environment_ptr = std::make_shared<const Environment>(std::move(replacement));
  return *previous;
}

bool user_took_over() {
  const auto env = environment();
  const Instant now = env->now();
  Instant baseline;
  {
    auto burst = BURST.lock();
    const bool new_burst = [&] {
      if (!*burst) return true;
      const auto elapsed =
          now > (*burst)->last_check ? now - (*burst)->last_check : Clock::duration::zero();
      return std::chrono::duration_cast<std::chrono::seconds>(elapsed) >= kBurstGap;
    }();
    if (new_burst) {
      *burst = Burst{now, now};
      return false;  // the first command of a burst is never a takeover
    }
    (*burst)->last_check = now;
    baseline = (*burst)->baseline;
  }

  const auto seconds = seconds_since_input(*env);
  if (!seconds) return false;
  // The instant of the last input; none when it would lie before the clock's origin.
  const double ago_ns = std::round(*seconds * 1e9);
  const auto since_origin =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
  if (ago_ns > static_cast<double>(since_origin.count())) return false;
  const Instant last_input = now - std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::nanoseconds(static_cast<std::int64_t>(ago_ns)));
  if (last_input <= baseline + kGrace) return false;

  const auto front = env->frontmost_pid();
  if (!front) return true;
  return *front != env->own_pid();
}

void mark_baseline() {
  const auto env = environment();
  auto burst = BURST.lock();
  if (*burst) (*burst)->baseline = env->now();
}

}  // namespace velto::computer::takeover
