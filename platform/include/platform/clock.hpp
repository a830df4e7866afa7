#pragma once
// The monotonic clock, sleeping on it, and the detached threads that do so. The program runs on
// the system's clock and real threads; tests install virtual time through set_source, so that
// rules measured in seconds run at once and in a fixed order.
#include <chrono>
#include <expected>
#include <functional>
#include <string>

namespace platform::clock {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

// Now on the monotonic clock.
Instant now();
// Sleeps the calling thread for the duration.
void sleep_for(Duration duration);
// Starts a detached thread that runs the body; the system's text when no thread can be created.
[[nodiscard]] std::expected<void, std::string> start_thread(std::function<void()> body);

// What the three functions above run on.
struct Source {
  std::function<Instant()> now;
  std::function<void(Duration)> sleep_for;
  std::function<std::expected<void, std::string>(std::function<void()>)> start_thread;
};
// The system's clock and threads.
Source system_source();
// Replaces the source (tests); returns the previous one.
Source set_source(Source source);

}  // namespace platform::clock
