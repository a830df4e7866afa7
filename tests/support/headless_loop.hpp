#pragma once
// A headless framework's event loop on a thread of the test, as the program's main thread would
// run it.
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "headless/headless_framework.hpp"

namespace velto::testing_support {

class HeadlessLoop {
 public:
  // Starts the loop and returns once its setup step has run.
  explicit HeadlessLoop(std::shared_ptr<platform::headless::HeadlessFramework> framework)
      : framework_(std::move(framework)) {
    std::promise<void> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] {
      platform::AppHooks hooks;
      hooks.setup = [&ready]() -> platform::Status {
        ready.set_value();
        return {};
      };
      framework_->run({}, std::move(hooks));
    });
    started.wait();
  }
  ~HeadlessLoop() { stop(); }
  HeadlessLoop(const HeadlessLoop&) = delete;
  HeadlessLoop& operator=(const HeadlessLoop&) = delete;

  // Ends the loop (jobs still queued are dropped unrun) and waits for its thread.
  void stop() {
    if (!thread_.joinable()) return;
    framework_->exit(0);
    thread_.join();
  }

 private:
  std::shared_ptr<platform::headless::HeadlessFramework> framework_;
  std::thread thread_;
};

}  // namespace velto::testing_support
