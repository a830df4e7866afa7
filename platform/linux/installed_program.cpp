#include "platform/installed_program.hpp"

#include <system_error>

namespace platform {

std::expected<std::filesystem::path, std::string> installed_program() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("cannot find the running program: " + error.message());
  return path;
}

}  // namespace platform
