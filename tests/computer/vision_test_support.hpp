#pragma once
// Set-up shared by the screenshot and pointer tests: a fresh sim desktop per test, scene
// builders, the pauses made, the input events sent, and an application whose main loop runs on
// a thread of its own for the dispatcher tests.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "computer/state.hpp"
#include "desktop_test_support.hpp"
#include "headless/headless_framework.hpp"
#include "runtime/app_handle.hpp"
#include "sim/sim_desktop.hpp"
#include "support/headless_loop.hpp"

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

class VisionDesktop : public testing::SimDesktopTest {
 protected:
  // Loads the scene and starts the event log afresh.
  void load(const json& scene) {
    SimDesktopTest::load(scene);
    platform::sim::clear_event_log();
  }

  // The input events of the log (moves, drags, buttons, scrolls), oldest first.
  static std::vector<json> input_events() {
    return events({"mouse_moved", "left_mouse_dragged", "right_mouse_dragged", "mouse_down",
                   "mouse_up", "scroll"});
  }

  static std::vector<json> events_of(std::string_view type) { return events({type}); }
};

// The program as the dispatcher sees it: the headless loop on its own thread, ComputerState
// registered, every dialog answered by `answer` (default: the first button).
class LoopingApp {
 public:
  LoopingApp() { handle_.manage(std::make_shared<ComputerState>()); }

  const AppHandle& handle() const { return handle_; }
  platform::headless::HeadlessFramework& framework() { return *framework_; }
  ComputerState& state() const { return handle_.state<ComputerState>(); }

 private:
  std::shared_ptr<platform::headless::HeadlessFramework> framework_ =
      std::make_shared<platform::headless::HeadlessFramework>();
  AppHandle handle_{framework_};
  testing_support::HeadlessLoop loop_{framework_};
};

}  // namespace velto::computer::vision_testing
