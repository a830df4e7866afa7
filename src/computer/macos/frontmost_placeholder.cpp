#include "computer/macos/apps.hpp"

namespace velto::computer::macos {

// Stands in until the running-app queries exist: no app is reported in front.
std::optional<std::string> frontmost_app() {
  return std::nullopt;
}

}  // namespace velto::computer::macos
