#include "computer/bridge.hpp"

#include <chrono>
#include <thread>

#include "computer/macos/apps.hpp"

namespace velto::computer {

void settle(std::uint64_t ms) {
  auto slept =
      runtime::spawn_blocking([ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
  try {
    slept.get();
  } catch (...) {
    // A failed sleep is no reason to fail the command.
  }
}

Result<std::optional<std::string>> front_app(const AppHandle& app) {
  return on_main(app, [] { return macos::frontmost_app(); });
}

}  // namespace velto::computer
