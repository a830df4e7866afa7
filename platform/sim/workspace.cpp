// platform::workspace and platform::events over the sim world.
#include "platform/workspace.hpp"

#include <unistd.h>

#include "platform/events.hpp"
#include "sim/sim_desktop.hpp"
#include "sim/world.hpp"

namespace platform::workspace {
namespace {

RunningApp running_app(const sim::App& app) {
  return RunningApp{app.name, app.pid, app.policy, app.active};
}

}  // namespace

std::vector<RunningApp> running_applications() {
  auto l = sim::locked();
  std::vector<RunningApp> apps;
  for (const sim::App* app : l.scene().apps) apps.push_back(running_app(*app));
  return apps;
}

std::optional<RunningApp> frontmost_application() {
  auto l = sim::locked();
  for (const sim::App* app : l.scene().apps) {
    if (app->active) return running_app(*app);
  }
  return std::nullopt;
}

bool activate(pid_t pid) {
  auto l = sim::locked();
  sim::App* app = sim::app_by_pid(l.scene(), pid);
  if (!app || !app->activation_succeeds) return false;
  sim::activate(l.world, *app);
  return true;
}

pid_t own_pid() {
  auto l = sim::locked();
  return l.world.own_pid.value_or(sim::kDefaultOwnPid);
}

}  // namespace platform::workspace

namespace platform::events {

double seconds_since_last(EventType type) {
  auto l = sim::locked();
  auto& scene = l.scene();
  const sim::Timing& timing = type == EventType::LeftMouseDown    ? scene.left_mouse_down
                              : type == EventType::RightMouseDown ? scene.right_mouse_down
                                                                  : scene.key_down;
  if (!timing.at) return timing.fixed;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - *timing.at).count();
}

}  // namespace platform::events
