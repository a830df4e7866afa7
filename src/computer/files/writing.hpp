#pragma once
// Writing a plain-text file under the home folder. Blocks; callers run it off the main thread.
#include <string_view>

#include "computer/error.hpp"

namespace velto::computer::files {

// Writes a plain-text file; mode is "create", "overwrite" or "append".
[[nodiscard]] JsonResult write(std::string_view raw, std::string_view content,
                               std::string_view mode);

}  // namespace velto::computer::files
