#pragma once
// The accessibility snapshot: a numbered listing of the elements of an app's focused window
// that a person could act on or read, kept so later commands can act on them by number.
#include <optional>
#include <string>
#include <string_view>

#include "computer/error.hpp"
#include "computer/last_snapshot.hpp"
#include "computer/macos/apps.hpp"

namespace velto::computer::macos {

// The app a snapshot of `app` is taken of: the running app that the name finds, else the app in
// front. Runs on the main thread.
[[nodiscard]] Result<RunningApp> snapshot_app(std::optional<std::string_view> app);
// Walks the window of `app` and replaces `snapshot` on success; on failure `snapshot` keeps its
// previous elements. Runs on the main thread under the caller's snapshot lock.
[[nodiscard]] JsonResult snapshot(const RunningApp& app, Snapshot& snapshot);

// The role as listed: every leading "AX" removed, lower-cased ("AXTextField" gives "textfield").
std::string role_text(std::string_view role);

}  // namespace velto::computer::macos
