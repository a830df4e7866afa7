#include "computer/macos/activate.hpp"

#include <string>

#include "computer/macos/frontmost.hpp"
#include "computer/macos/pause.hpp"
#include "platform/opener.hpp"
#include "platform/workspace.hpp"
#include "util/quoted.hpp"

namespace velto::computer::macos {

Result<RunningApp> running_app(std::string_view name) {
  auto app = find_app(name);
  if (!app) return std::unexpected(fail("App \"" + util::quoted(name) + "\" is not running."));
  return std::move(*app);
}

void activate(const RunningApp& app) {
  if (!platform::workspace::activate(app.pid)) {
    // The system refused: ask `open -a` instead; its outcome does not matter.
    (void)platform::opener::launch(platform::opener::for_app(app.name));
  }
  pause_ms(350);
}

Result<void> ensure_in_front(std::string_view name) {
  const auto front = frontmost_app();
  if (front == name) return {};
  const std::string who = "\"" + std::string(name) + "\" is not in front";
  if (!front) return std::unexpected(fail(who + ", so no input was sent."));
  return std::unexpected(fail(who + " (\"" + *front + "\" is), so no input was sent."));
}

Result<void> bring_to_front(const RunningApp& app) {
  activate(app);
  return ensure_in_front(app.name);
}

}  // namespace velto::computer::macos
