#pragma once
// Searching file names under the home folder. Blocks; callers run it off the main thread.
#include <optional>
#include <string_view>

#include "computer/error.hpp"

namespace velto::computer::files {

// Names containing the query below a folder (absent: the home folder).
[[nodiscard]] JsonResult search(std::string_view query,
                                std::optional<std::string_view> folder = std::nullopt);

}  // namespace velto::computer::files
