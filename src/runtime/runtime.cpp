#include "runtime/runtime.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace velto::runtime {
namespace {

// Workers wait this long for work before they end, so an idle program keeps no threads.
constexpr auto kIdleTimeout = std::chrono::seconds(10);

class BlockingPool {
 public:
  void post(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(job));
    if (idle_ > 0) {
      ready_.notify_one();
      return;
    }
    ++workers_;
    lock.unlock();
    std::thread([this] { work(); }).detach();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      const bool got = ready_.wait_for(lock, kIdleTimeout, [this] { return !queue_.empty(); });
      --idle_;
      if (!got) {
        --workers_;
        return;
      }
      auto job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  int idle_ = 0;
  int workers_ = 0;
};

BlockingPool& pool() {
  // Never destroyed: workers may still run while the process ends.
  static auto* instance = new BlockingPool();
  return *instance;
}

}  // namespace

void spawn(std::function<void()> task) {
  std::thread(std::move(task)).detach();
}

void post_blocking(std::function<void()> job) {
  pool().post(std::move(job));
}

std::string failure_text(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "the job failed";
  }
}

}  // namespace velto::runtime
