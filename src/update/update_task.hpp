#pragma once
// The silent update check: once per launch the program asks the self-updater for a newer signed
// version and installs it without asking; the outcome is one line on standard error, or nothing
// when there is no update. The running program goes on unchanged.
#include <expected>
#include <string>

#include "platform/framework.hpp"
#include "runtime/app_handle.hpp"

namespace velto {

// Registers the self-updater, set up from the compiled-in configuration, on the application.
// Fails when the configuration lacks the endpoint or the key, or the key does not parse.
[[nodiscard]] platform::Status register_updater(const AppHandle& app);

}  // namespace velto
