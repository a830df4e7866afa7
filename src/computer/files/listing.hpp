#pragma once
// Listing one folder under the home folder. Blocks; callers run it off the main thread.
#include <string_view>

#include "computer/error.hpp"

namespace velto::computer::files {

// The entries of one folder (at most 300).
[[nodiscard]] JsonResult list(std::string_view raw);

}  // namespace velto::computer::files
