#pragma once
// Bringing a running app to the front. Runs on the main thread.
#include <string_view>

#include "computer/error.hpp"

namespace velto::computer::macos {

// Brings the app to the front (or asks `open -a` to) and waits 350 ms.
[[nodiscard]] Result<void> activate(std::string_view name);

}  // namespace velto::computer::macos
