#pragma once
// The command poll loop: one background task that long-polls the service for commands, runs
// each through Computer use and posts its result.
#include "runtime/app_handle.hpp"

namespace velto::device {

// Starts the poll task unless one runs.
void start_polling(const AppHandle& app);

}  // namespace velto::device
