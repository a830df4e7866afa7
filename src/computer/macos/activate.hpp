#pragma once
// Finding the running app an action names, bringing it to the front, and checking that it is
// there before input is sent. Runs on the main thread.
#include <string_view>

#include "computer/error.hpp"
#include "computer/macos/apps.hpp"

namespace velto::computer::macos {

// The running app that `name` finds (find_app); "App "{}" is not running." when none does.
[[nodiscard]] Result<RunningApp> running_app(std::string_view name);
// Brings the app to the front (or asks `open -a` to) and waits 350 ms. Whether it got there is
// for ensure_in_front to tell, right before the input.
void activate(const RunningApp& app);
// Fails unless the app of that name is the one in front now, so that input meant for an
// approved app never reaches another.
[[nodiscard]] Result<void> ensure_in_front(std::string_view name);
// activate, then ensure_in_front: for input sent in the same main-thread turn.
[[nodiscard]] Result<void> bring_to_front(const RunningApp& app);

}  // namespace velto::computer::macos
