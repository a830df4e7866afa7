#pragma once
// Where the running program is installed: the file that a self-update replaces.
#include <expected>
#include <filesystem>
#include <string>

namespace platform {

// The running program's file, with every link resolved; the error is the system's text.
[[nodiscard]] std::expected<std::filesystem::path, std::string> installed_program();

}  // namespace platform
