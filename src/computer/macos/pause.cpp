#include "computer/macos/pause.hpp"

#include <chrono>
#include <mutex>
#include <thread>

namespace velto::computer::macos {
namespace {

std::mutex observer_mutex;
std::function<void(int)>& observer() {
  static std::function<void(int)> instance;
  return instance;
}

}  // namespace

void pause_ms(int ms) {
  std::function<void(int)> notify;
  {
    std::lock_guard lock(observer_mutex);
    notify = observer();
  }
  if (notify) notify(ms);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void set_pause_observer(std::function<void(int ms)> observer_fn) {
  std::lock_guard lock(observer_mutex);
  observer() = std::move(observer_fn);
}

}  // namespace velto::computer::macos
