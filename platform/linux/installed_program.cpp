#include "platform/installed_program.hpp"

#include <system_error>

namespace platform::installed_program {

std::expected<std::filesystem::path, std::string> path() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("cannot find the running program: " + error.message());
  return program;
}

}  // namespace platform::installed_program
