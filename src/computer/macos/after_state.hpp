#pragma once
// What is in front after an action: the front app, the focused window's title and the focused
// element (never the value of a secure field).
#include "util/json.hpp"

namespace velto::computer::macos {

// Never fails: whatever cannot be read is left out, or null for `front` and `value`.
util::Json after_state();

}  // namespace velto::computer::macos
