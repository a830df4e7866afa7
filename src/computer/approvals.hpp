#pragma once
// The user's approvals: dialogs that allow an app, a file area, the browser or a script, the
// two approval sets of ComputerState and the approvals file that keeps "Always allow".
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "computer/error.hpp"
#include "computer/state.hpp"
#include "runtime/app_handle.hpp"

namespace velto::computer {

// The buttons of the approval dialogs: an app or file area offers the first three, a script
// "Run", "Always allow" (when it can be remembered) and "Deny".
inline constexpr const char* kAllowForNow = "Allow for now";
inline constexpr const char* kAlwaysAllow = "Always allow";
inline constexpr const char* kDeny = "Deny";
inline constexpr const char* kRun = "Run";
inline constexpr std::array<std::string_view, 4> kApprovalButtons = {kAllowForNow, kAlwaysAllow,
                                                                     kDeny, kRun};

// What approving a subject lets the agent do; the dialog says it in those words.
enum class Grant {
  UseApp,       // subject: the app's name; read its window, click and type in it
  OpenPages,    // subject: kBrowserSubject; open web pages in the browser
  OpenFiles,    // subject: kOpenFilesSubject; open a file or folder with its app
  ReadFiles,    // subject: "files in {area}"; list, search and read files there
  ChangeFiles,  // subject: "change files in {area}"; write files there
};

// The subjects of `open` with a web address and with a path.
inline constexpr const char* kBrowserSubject = "your web browser";
inline constexpr const char* kOpenFilesSubject = "files on this computer";

// Asks the user to allow `subject` for `grant` unless the subject's lower-cased key is in either
// set. "DENIED" when refused or when the dialog cannot be shown. An app whose key has the form
// of another kind's ("your web browser", "files in …", "shortcut:…", ...) is refused before any
// dialog: a grant of one kind never stands for another.
[[nodiscard]] Result<void> approve(const AppHandle& app, std::string_view subject,
                                   std::string_view requester, Grant grant);

// Asks the user to run a script: `kind` ("an AppleScript", "a Shortcut") and `detail` are
// shown; with a key the user may also always allow it, and a remembered key asks nothing.
[[nodiscard]] Result<void> approve_script(const AppHandle& app, std::string_view requester,
                                          std::string_view kind, std::string_view detail,
                                          const std::optional<std::string>& key);

// Adds the key to the persistent set and stores it; nothing without a key.
void remember(const AppHandle& app, const std::optional<std::string>& key);

// computer-approvals.json in the application data folder; none when that cannot be resolved.
std::optional<std::filesystem::path> approvals_file(const AppHandle& app);
// Replaces the persistent set with the file's keys; a missing or malformed file changes nothing.
void load_approvals(const AppHandle& app);
// Writes the set to the file, pretty-printed; failures are ignored.
void save_approvals(const AppHandle& app, const ApprovalSet& set);
// Empties both sets and leaves the file holding "[]".
void forget_approvals(const AppHandle& app);

}  // namespace velto::computer
