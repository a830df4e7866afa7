#pragma once
// Waiting for something that another thread or process brings about.
#include <chrono>
#include <functional>
#include <thread>

namespace velto::testing_support {

// Polls until the condition holds; false only when it never does within the limit, which is
// there so that a broken program fails its test instead of hanging it.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::minutes(1)) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace velto::testing_support
