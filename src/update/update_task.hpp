#pragma once
// The silent update check: once per launch the program asks the self-updater for a newer signed
// version and installs it without asking; the outcome is one line on standard error, or nothing
// when there is no update. The running program goes on unchanged.
#include <expected>
#include <functional>
#include <string>

#include "runtime/app_handle.hpp"
#include "update/updater.hpp"

namespace velto {

// Registers the self-updater, set up from the compiled-in configuration, on the application.
// Settings that cannot be used (no endpoint or key, an endpoint that is not https, a key that
// does not parse) do not fail it: the update task reports them.
void register_updater(const AppHandle& app);

// Starts the update task on the task runtime and returns at once; nothing waits for it.
void check_for_update(const AppHandle& app);

namespace update {

// The update task: obtains the self-updater, checks, downloads and installs, and writes
// "[update] <version> terpasang" or "[update] <error>" to standard error (nothing when there is
// no update).
void run_update_task(const std::function<std::expected<Updater, std::string>()>& obtain);

}  // namespace update
}  // namespace velto
