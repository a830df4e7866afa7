#pragma once
// Set-up shared by the screenshot and pointer tests: a fresh sim desktop per test, scene
// builders, the pauses made, the input events sent, and an application whose main loop runs on
// a thread of its own for the dispatcher tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "computer/macos/pause.hpp"
#include "computer/state.hpp"
#include "headless/headless_framework.hpp"
#include "platform/app_handle.hpp"
#include "sim/sim_desktop.hpp"

namespace velto::computer::vision_testing {

using nlohmann::json;

// A window description of a scene, in points.
inline json window(std::string id, int number, std::string title, double x, double y, double w,
                   double h, double scale = 1) {
  return {{"id", std::move(id)},
          {"number", number},
          {"title", std::move(title)},
          {"x", x},
          {"y", y},
          {"width", w},
          {"height", h},
          {"scale", scale}};
}

inline json app(std::string name, int pid, bool active, json windows) {
  return {{"name", std::move(name)}, {"pid", pid}, {"active", active}, {"windows", windows}};
}

class VisionDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::sim::reset();
    platform::sim::set_own_pid(getpid());
    macos::set_pause_observer([this](int ms) {
      std::lock_guard lock(mutex_);
      pauses_.push_back(ms);
    });
  }
  void TearDown() override { macos::set_pause_observer({}); }

  void load(const json& scene) {
    auto loaded = platform::sim::load_scene(scene);
    ASSERT_TRUE(loaded) << loaded.error();
    platform::sim::clear_event_log();
  }

  std::vector<int> pauses() {
    std::lock_guard lock(mutex_);
    return pauses_;
  }

  // The input events of the log (moves, drags, buttons, scrolls), oldest first.
  static std::vector<json> input_events() {
    std::vector<json> out;
    for (const json& event : platform::sim::event_log()) {
      const std::string type = event.value("type", "");
      if (type == "mouse_moved" || type == "left_mouse_dragged" || type == "right_mouse_dragged" ||
          type == "mouse_down" || type == "mouse_up" || type == "scroll") {
        out.push_back(event);
      }
    }
    return out;
  }

  static std::vector<json> events_of(std::string_view type) {
    std::vector<json> out;
    for (const json& event : platform::sim::event_log()) {
      if (event.value("type", "") == type) out.push_back(event);
    }
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<int> pauses_;
};

// The program as the dispatcher sees it: the headless loop on its own thread, ComputerState
// registered, every dialog answered by `answer` (default: the first button).
class LoopingApp {
 public:
  LoopingApp()
      : framework_(std::make_shared<platform::headless::HeadlessFramework>()), handle_(framework_) {
    handle_.manage(std::make_shared<ComputerState>());
    std::promise<void> ready;
    auto started = ready.get_future();
    loop_ = std::thread([this, &ready] {
      platform::AppHooks hooks;
      hooks.setup = [&ready]() -> platform::Status {
        ready.set_value();
        return {};
      };
      platform::AppIdentity identity;
      identity.identifier = "example.velto.test";
      identity.product_name = "Velto AI";
      framework_->run(std::move(identity), std::move(hooks));
    });
    started.wait();
  }
  ~LoopingApp() {
    framework_->exit(0);
    loop_.join();
  }
  LoopingApp(const LoopingApp&) = delete;
  LoopingApp& operator=(const LoopingApp&) = delete;

  const AppHandle& handle() const { return handle_; }
  platform::headless::HeadlessFramework& framework() { return *framework_; }
  ComputerState& state() const { return handle_.state<ComputerState>(); }

 private:
  std::shared_ptr<platform::headless::HeadlessFramework> framework_;
  AppHandle handle_;
  std::thread loop_;
};

}  // namespace velto::computer::vision_testing
