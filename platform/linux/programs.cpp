#include "platform/programs.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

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

std::string pdf_reader() {
  constexpr const char* kName = "velto-pdf-reader";
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string beside = error ? std::string(kName) : (self.parent_path() / kName).string();
  return from_env("VELTO_PDF_READER", beside.c_str());
}

}  // namespace platform::programs
