#pragma once
// The screen actions: window screenshots and pointer input in screenshot pixels.
#include <cstdint>

#include "computer/command.hpp"
#include "computer/error.hpp"
#include "runtime/app_handle.hpp"
#include "util/json.hpp"

namespace velto::computer {

[[nodiscard]] JsonResult screenshot_action(const AppHandle& app, const Command& command);
[[nodiscard]] JsonResult click_at_action(const AppHandle& app, const Command& command);
[[nodiscard]] JsonResult drag_action(const AppHandle& app, const Command& command);
[[nodiscard]] JsonResult scroll_action(const AppHandle& app, const Command& command);

// `amount` of a scroll: a number cut toward zero and kept within signed 32 bits (NaN is 0);
// 5 when absent or not a number. The 1..30 limit is the scroll's own.
std::int32_t scroll_amount_arg(const util::Json& args);

}  // namespace velto::computer
