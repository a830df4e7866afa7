#include "platform/programs.hpp"

#include <cstdlib>

namespace platform::programs {
namespace {

// The path in the environment variable when it is set and not empty, else the fixed path.
std::string from_env(const char* variable, const char* fixed) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? value : fixed;
}

}  // namespace

std::string osascript() {
  return from_env("VELTO_OSASCRIPT", "/usr/bin/osascript");
}

std::string shortcuts() {
  return from_env("VELTO_SHORTCUTS", "/usr/bin/shortcuts");
}

}  // namespace platform::programs
