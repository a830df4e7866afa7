#pragma once
// The system's "open" command: what to start to open an app by name, a web address or a path,
// and starting it.
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "platform/child_process.hpp"

namespace platform::opener {

using Invocation = process::Command;

// How long opening waits for the opener to end. An opener that runs the app in the foreground
// (xdg-open on a desktop it does not know) is still running then: the app has started.
inline constexpr std::chrono::seconds kLaunchWait{3};

// Opens the app with that name (macOS: open -a NAME).
Invocation for_app(std::string_view name);
// Opens a web address in the default browser (macOS: open URL).
Invocation for_url(std::string_view url);
// Opens a file or folder with its default app (macOS: open PATH).
Invocation for_path(std::string_view path);

// How opening went: success, or why the opener could not start or how it ended.
using Launched = std::expected<void, std::string>;

// Starts the opener with /dev/null as its standard streams, in a session of its own, and returns
// at once; `done` gets the outcome when the opener has ended or kLaunchWait has passed, on the
// thread that follows this program's children (it must return quickly), or at once on the
// caller's when the opener cannot start. Success: it exited with status 0 within the wait, or it
// still runs (it is then reaped whenever it ends).
void launch_then(const Invocation& invocation, std::function<void(Launched)> done);

// launch_then, waited for: blocks the caller for up to kLaunchWait.
[[nodiscard]] Launched launch(const Invocation& invocation);

}  // namespace platform::opener
