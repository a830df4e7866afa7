#include "runtime/runtime.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velto::runtime {
namespace {

// Workers wait this long for work before they end, so an idle program keeps no threads.
constexpr auto kIdleTimeout = std::chrono::seconds(10);

// Every job starts at once: it is handed to one idle worker of its own, or to a new worker.
// There is no queue, so no job can wait behind another.
class BlockingPool {
 public:
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        Worker* worker = idle_.back();
        idle_.pop_back();
        worker->job = std::move(job);
        worker->handed.notify_one();
        return;
      }
    }
    std::thread([this, job = std::move(job)]() mutable { work(std::move(job)); }).detach();
  }

 private:
  struct Worker {
    std::condition_variable handed;
    std::function<void()> job;
  };

  void work(std::function<void()> job) {
    Worker self;
    for (;;) {
      job();
      job = nullptr;
      std::unique_lock lock(mutex_);
      idle_.push_back(&self);
      // A worker leaves the idle list only by being handed a job, or here, when none came.
      if (!self.handed.wait_for(lock, kIdleTimeout, [&] { return self.job != nullptr; })) {
        std::erase(idle_, &self);
        return;
      }
      job = std::move(self.job);
      self.job = nullptr;
    }
  }

  std::mutex mutex_;
  std::vector<Worker*> idle_;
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
