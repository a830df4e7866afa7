#pragma once
// The whole program on the headless framework, its event loop on a thread of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "headless/headless_framework.hpp"
#include "shell/app.hpp"
#include "support/no_update_service.hpp"

namespace velto::testing_support {

class RunningApp {
 public:
  explicit RunningApp(std::shared_ptr<platform::headless::HeadlessFramework> framework =
                          std::make_shared<platform::headless::HeadlessFramework>())
      : fw(std::move(framework)) {}
  ~RunningApp() {
    // A program whose setup step succeeded has started its update check: let it ask first, so
    // that it cannot write a line while a later test of this process listens to standard error.
    if (app) (void)updates.service().wait_for_count("GET /desktop/latest.json", 1, 10s);
    if (loop_.joinable()) {
      fw->exit(0);
      loop_.join();
    }
  }

  // Starts the program; returns once its setup step has succeeded (or the program ended).
  void start(RunOptions options = {}) {
    auto ready = std::make_shared<std::promise<void>>();
    auto ready_future = ready->get_future();
    auto after = std::move(options.after_setup);
    options.after_setup = [this, ready, after](const AppHandle& handle) {
      app.emplace(handle);
      if (after) after(handle);
      ready->set_value();
    };
    loop_ = std::thread([this, options = std::move(options), ready]() mutable {
      status_ = run_app(fw, std::move(options));
      try {
        ready->set_value();
      } catch (const std::future_error&) {
      }
    });
    ready_future.wait();
  }

  // Waits for the queued events to be handled.
  void settle() {
    fw->run_and_wait([] {});
  }

  // Ends the loop with the status and returns the program's exit status.
  int stop(int status = 0) {
    fw->exit(status);
    return join();
  }
  int join() {
    loop_.join();
    return status_;
  }

  // Declared first, so that it outlives the program: the update check asks it and stays quiet.
  NoUpdateService updates;
  std::shared_ptr<platform::headless::HeadlessFramework> fw;
  std::optional<AppHandle> app;

 private:
  std::thread loop_;
  int status_ = -1;
};

}  // namespace velto::testing_support
