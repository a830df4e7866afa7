#pragma once
// Replacing the installed program: the download goes to a sibling file that only replaces the
// program once its signature verifies, so a failed or interrupted download or a bad signature
// leaves the installed version as it was and no file behind. A running program keeps its code:
// the rename gives the path a new file and leaves the old one to the processes that run it.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "util/atomic_file.hpp"

namespace velto::update {

using Download = std::function<std::expected<void, std::string>(util::SiblingFile& file)>;
using Verify = std::function<std::expected<void, std::string>(const std::filesystem::path& file)>;

// Downloads into a sibling of `program` that only its owner can read, verifies it, gives it the
// program's permission bits and renames it over the program.
[[nodiscard]] std::expected<void, std::string> install_verified(
    const std::filesystem::path& program, const Download& download, const Verify& verify);

}  // namespace velto::update
