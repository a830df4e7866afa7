#pragma once
// Running applications (AppKit NSWorkspace / NSRunningApplication).
#include <sys/types.h>
#include <optional>
#include <string>
#include <vector>

namespace platform::workspace {

enum class ActivationPolicy { Regular, Accessory, Prohibited };

struct RunningApp {
  std::optional<std::string> name;  // localizedName; none when the app has no name
  pid_t pid = 0;
  ActivationPolicy policy = ActivationPolicy::Regular;
  bool active = false;  // isActive
};

// runningApplications, in the order the workspace reports them.
std::vector<RunningApp> running_applications();
// frontmostApplication; none when no app is in front.
std::optional<RunningApp> frontmost_application();
// activateWithOptions: with the all-windows option; false when the system refuses.
bool activate(pid_t pid);
// The pid of this program's own process.
pid_t own_pid();

}  // namespace platform::workspace
