// One command's way through the poll loop: from the service's answer that carries the command
// to its result arriving at the service, over real HTTPS on 127.0.0.1, for the cheap action
// `apps` on a small simulated desktop (an action with no waits of its own).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "device/device_state.hpp"
#include "device/pairing_store.hpp"
#include "device/poll_loop.hpp"
#include "device_bench_app.hpp"
#include "sim/sim_desktop.hpp"

namespace {

using namespace std::chrono_literals;
using velto::testing_support::Answer;
using velto::testing_support::RecordedRequest;
using velto::testing_support::ServiceClock;

// The service's side: hands out one command when asked, and notes when its answer left and
// when the result came back.
class CommandDesk {
 public:
  Answer poll() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 2s, [this] { return pending_.has_value() || stopping_; });
    if (!pending_) return Answer::with(200, "{}");
    Answer answer = Answer::json(200, {{"command", *pending_}});
    pending_.reset();
    answered_ = ServiceClock::now();
    return answer;
  }
  Answer result() {
    std::lock_guard lock(mutex_);
    arrived_ = ServiceClock::now();
    changed_.notify_all();
    return Answer::with(200);
  }
  // Hands out a command and waits for its result; the time between the two.
  std::chrono::duration<double> round_trip(const nlohmann::json& command) {
    std::unique_lock lock(mutex_);
    arrived_.reset();
    pending_ = command;
    changed_.notify_all();
    changed_.wait(lock, [this] { return arrived_.has_value(); });
    return *arrived_ - answered_;
  }
  void stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<nlohmann::json> pending_;
  ServiceClock::time_point answered_;
  std::optional<ServiceClock::time_point> arrived_;
  bool stopping_ = false;
};

void BM_CommandRoundTrip(benchmark::State& state) {
  velto::bench::DeviceBenchApp bench;
  auto& service = bench.service;
  const velto::AppHandle& app = bench.app;

  platform::sim::reset();
  (void)platform::sim::load_scene({{"apps",
                                    {{{"name", "Notes"},
                                      {"pid", 501},
                                      {"active", true},
                                      {"windows", nlohmann::json::array()}}}}});

  CommandDesk desk;
  service.on("POST /devices/bench/poll", [&](const RecordedRequest&) { return desk.poll(); });
  service.on("POST /devices/bench/results", [&](const RecordedRequest&) { return desk.result(); });
  velto::device::save(app, velto::device::Pairing{"bench", "a", "r"});
  velto::device::start_polling(app);

  int n = 0;
  for (auto _ : state) {
    const nlohmann::json command = {{"id", "c" + std::to_string(n++)},
                                    {"action", "apps"},
                                    {"expiresAt", velto::device::now_ms() + 60'000}};
    state.SetIterationTime(desk.round_trip(command).count());
  }

  velto::device::save(app, std::nullopt);
  desk.stop();
  while (app.state<velto::device::DeviceState>().polling.load()) std::this_thread::sleep_for(10ms);
}
BENCHMARK(BM_CommandRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
