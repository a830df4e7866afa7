#pragma once
// Virtual time for code that reads the monotonic clock, sleeps and starts threads through
// platform::clock. Time stands still until the test moves it; then every sleeper whose time has
// come wakes, and the test waits until all those threads sleep again or have ended. Rules that
// count seconds thus run at once and in a fixed order.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/clock.hpp"

namespace velto::testing_support {

class VirtualClock {
 public:
  using Instant = platform::clock::Instant;
  using Duration = platform::clock::Duration;

  // Installs itself as the clock; time starts at an arbitrary instant well after the epoch.
  VirtualClock() : state_(std::make_shared<State>()) {
    state_->now = Instant{} + std::chrono::hours(1000);
    previous_ = platform::clock::set_source(source(state_));
  }
  // Puts the previous clock back and lets every sleeper go at once.
  ~VirtualClock() {
    platform::clock::set_source(std::move(previous_));
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  Instant now() const {
    std::lock_guard lock(state_->mutex);
    return state_->now;
  }
  // The earliest time a sleeper waits for.
  std::optional<Instant> next_deadline() const {
    std::lock_guard lock(state_->mutex);
    if (state_->deadlines.empty()) return std::nullopt;
    return *state_->deadlines.begin();
  }
  // How many threads sleep on the clock.
  std::size_t sleepers() const {
    std::lock_guard lock(state_->mutex);
    return state_->deadlines.size();
  }
  // Moves time to `when` (never back) and wakes the sleepers whose time has come.
  void set_now(Instant when) {
    std::lock_guard lock(state_->mutex);
    if (when > state_->now) state_->now = when;
    ++state_->activity;
    state_->changed.notify_all();
  }
  // Waits until every thread of the clock sleeps with its time still to come, or has ended;
  // answers the activity count at that moment.
  std::uint64_t wait_quiet() const {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return quiet(); });
    return state_->activity;
  }
  // Whether the clock is quiet and nothing woke, slept, started or ended since `activity`.
  bool quiet_since(std::uint64_t activity) const {
    std::lock_guard lock(state_->mutex);
    return quiet() && state_->activity == activity;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    Instant now;
    std::multiset<Instant> deadlines;
    int awake = 0;  // threads of the clock that run
    std::uint64_t activity = 0;
    bool released = false;
  };

  bool quiet() const {
    return state_->awake == 0 &&
           (state_->deadlines.empty() || *state_->deadlines.begin() > state_->now);
  }

  static platform::clock::Source source(const std::shared_ptr<State>& state) {
    platform::clock::Source s;
    s.now = [state] {
      std::lock_guard lock(state->mutex);
      return state->now;
    };
    s.sleep_for = [state](Duration duration) {
      std::unique_lock lock(state->mutex);
      if (state->released) return;
      const Instant deadline = state->now + duration;
      const auto entry = state->deadlines.insert(deadline);
      // A thread that the clock did not start (the test's own) is not counted.
      const bool counted = counted_thread();
      if (counted) --state->awake;
      ++state->activity;
      state->changed.notify_all();
      state->changed.wait(lock, [&] { return state->released || state->now >= deadline; });
      state->deadlines.erase(entry);
      if (counted) ++state->awake;
      ++state->activity;
      state->changed.notify_all();
    };
    s.start_thread = [state](std::function<void()> body) -> std::expected<void, std::string> {
      {
        std::lock_guard lock(state->mutex);
        ++state->awake;
        ++state->activity;
      }
      std::thread([state, body = std::move(body)] {
        counted_thread() = true;
        body();
        std::lock_guard lock(state->mutex);
        --state->awake;
        ++state->activity;
        state->changed.notify_all();
      }).detach();
      return {};
    };
    return s;
  }

  static bool& counted_thread() {
    thread_local bool counted = false;
    return counted;
  }

  std::shared_ptr<State> state_;
  platform::clock::Source previous_;
};

}  // namespace velto::testing_support
