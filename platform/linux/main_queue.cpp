#include "platform/main_queue.hpp"

#include <mutex>

namespace platform::main_queue {
namespace {

struct Served {
  std::mutex mutex;
  const void* owner = nullptr;
  Dispatch dispatch;
};

Served& served() {
  static Served instance;
  return instance;
}

}  // namespace

bool post(std::function<void()> job) {
  auto& s = served();
  // Held during the post, so that the loop's owner cannot go away under it.
  std::lock_guard lock(s.mutex);
  if (!s.dispatch) return false;
  return s.dispatch(std::move(job));
}

void serve(const void* owner, Dispatch dispatch) {
  auto& s = served();
  std::lock_guard lock(s.mutex);
  s.owner = owner;
  s.dispatch = std::move(dispatch);
}

void stop_serving(const void* owner) {
  auto& s = served();
  std::lock_guard lock(s.mutex);
  if (s.owner != owner) return;
  s.owner = nullptr;
  s.dispatch = nullptr;
}

}  // namespace platform::main_queue
