#pragma once
// The files that hold the console's key (the log, the ready file) are the user's alone, whatever
// was at their path before.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/unique_fd.hpp"

namespace velto::devservice {

// Puts a new file holding `bytes` at `path`: made exclusively beside it (never through a link),
// its mode set to read and write by the user alone through its descriptor, then renamed over
// whatever was there. An earlier file there, of any mode or owner, or a symbolic link (replaced,
// never followed), gets none of the new bytes, even through a descriptor that a process still
// holds on it. The descriptor of the new file, open for writing after its bytes; the system's
// text when it cannot be made (a folder at `path` among the causes).
[[nodiscard]] std::expected<platform::UniqueFd, std::string> replace_with_private_file(
    const std::filesystem::path& path, std::string_view bytes);

}  // namespace velto::devservice
