#pragma once
// The screen actions: window screenshots and pointer input in screenshot pixels.
#include "computer/command.hpp"
#include "computer/error.hpp"
#include "platform/app_handle.hpp"

namespace velto::computer {

JsonResult screenshot_action(const AppHandle& app, const Command& command);
JsonResult click_at_action(const AppHandle& app, const Command& command);
JsonResult drag_action(const AppHandle& app, const Command& command);
JsonResult scroll_action(const AppHandle& app, const Command& command);

}  // namespace velto::computer
