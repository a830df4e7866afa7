#pragma once
// Running apps as Computer use sees them: the trust check, the list of the user's regular
// apps, finding an app by name and the `apps` result. Everything but is_trusted runs on the
// main thread.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "computer/error.hpp"
#include "platform/ax.hpp"
#include "util/json.hpp"

namespace velto::computer::macos {

// One regular app that the user runs, other than this program.
struct RunningApp {
  std::string name;
  pid_t pid = 0;
  bool active = false;
  bool operator==(const RunningApp&) const = default;
};

// Whether this program is trusted for Accessibility; with `prompt` the system asks the user.
bool is_trusted(bool prompt);
// Regular apps with a name, other than this program, in the workspace's order.
std::vector<RunningApp> running_apps();
// Exact (case-insensitive, trimmed) match first, then the first name containing the query.
std::optional<RunningApp> find_app(std::string_view name);
// The `apps` result: the trust flag and each running app with its window titles.
util::Json apps();
// Up to 10 non-blank window titles of an application element.
std::vector<std::string> window_titles(const platform::ax::Element& application);

}  // namespace velto::computer::macos
