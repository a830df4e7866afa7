#pragma once
// What the file actions read and write: regular files only. A named pipe, a socket or a device
// can keep a read or a write waiting for another process without end, so it is refused before
// anything is read from it or written to it, whatever else holds it open.
#include <sys/types.h>

#include <optional>
#include <string>

#include "computer/error.hpp"

namespace velto::computer::files::detail {

// What stands at a path when it is not a regular file, for messages: "a named pipe, not a
// regular file", "a folder, not a regular file". None for a regular file.
[[nodiscard]] std::optional<std::string> not_a_regular_file(mode_t mode);

// The refusal of a read or a write of such a file: "That is a named pipe, not a regular file."
[[nodiscard]] ComputerError special_file_refusal(const std::string& description);

}  // namespace velto::computer::files::detail
