#pragma once
// Where the running program is installed: the file that a self-update replaces.
#include <expected>
#include <filesystem>
#include <string>

namespace platform::installed_program {

// The running program's file, with every link resolved.
[[nodiscard]] std::expected<std::filesystem::path, std::string> path();

}  // namespace platform::installed_program
