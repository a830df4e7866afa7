// The memory the poll loop takes while the service answers every poll with a body that never
// ends: the poll task with the program's settings (45 s time-out, 5 s pause, the poll's answer
// limit) against the test service over HTTPS on 127.0.0.1, for a number of seconds. Run it under
// `/usr/bin/time -v` for the peak resident set size. With `usual` the service answers each poll
// after a second with no command instead: the program's usual memory.
//   endless_poll_answer SECONDS [usual]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

#include "device/pairing_store.hpp"
#include "device/poll_loop.hpp"
#include "device_bench_app.hpp"

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  using velto::testing_support::Answer;
  if (argc < 2 || argc > 3 || (argc == 3 && std::string_view(argv[2]) != "usual")) {
    std::fprintf(stderr, "usage: endless_poll_answer SECONDS [usual]\n");
    return 2;
  }
  const auto seconds = std::chrono::seconds(std::atoi(argv[1]));
  const bool usual = argc == 3;

  velto::bench::DeviceBenchApp bench;
  auto& service = bench.service;
  const velto::AppHandle& app = bench.app;

  constexpr const char* kPoll = "POST /devices/bench/poll";
  service.on(kPoll, [&service, usual](const auto&) {
    if (!usual) return Answer::without_end(R"({"command":")");
    service.pause(1s);
    return Answer::with(200, "{}");
  });
  velto::device::save(app, velto::device::Pairing{"bench", "a", "r"});
  velto::device::start_polling(app);
  std::this_thread::sleep_for(seconds);

  std::printf("%s poll answers, %lld s: %zu polls\n", usual ? "usual" : "endless",
              static_cast<long long>(seconds.count()), service.count(kPoll));
  std::fflush(stdout);
  // The poll task may be inside a transfer: end without waiting for it, as the program does.
  std::quick_exit(0);
}
