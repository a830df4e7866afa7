#include "computer/macos/activate.hpp"

#include "computer/macos/apps.hpp"
#include "computer/macos/pause.hpp"
#include "platform/opener.hpp"
#include "platform/workspace.hpp"
#include "util/quoted.hpp"

namespace velto::computer::macos {

Result<void> activate(std::string_view name) {
  const auto app = find_app(name);
  if (!app) {
    return std::unexpected(
        ComputerError::message_only("App \"" + util::quoted(name) + "\" is not running."));
  }
  if (!platform::workspace::activate(app->pid)) {
    // The system refused: ask `open -a` instead; its outcome does not matter.
    (void)platform::opener::launch(platform::opener::for_app(app->name));
  }
  pause_ms(350);
  return {};
}

}  // namespace velto::computer::macos
