#include "computer/approvals.hpp"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "computer/takeover.hpp"
#include "config/build_settings.hpp"
#include "runtime/runtime.hpp"
#include "util/atomic_file.hpp"
#include "util/json.hpp"
#include "util/quoted.hpp"
#include "util/stored_file.hpp"
#include "util/text.hpp"

namespace velto::computer {
namespace {

constexpr const char* kFileName = "computer-approvals.json";

std::string who(std::string_view requester) {
  return requester.empty() ? std::string(config::kProductName) : std::string(requester);
}

// The approval dialog's message: who asks for what, then how to pause.
std::string approval_message(const std::string& asker, std::string_view subject, Grant grant) {
  const std::string pause = "You can pause anytime from the " + std::string(config::kProductName) +
                            " menu bar icon or with Cmd+Shift+Esc.";
  switch (grant) {
    case Grant::UseApp:
      break;
    case Grant::OpenPages:
      return asker + " wants to open web pages in your web browser.\n\n" + pause;
    case Grant::OpenFiles:
      return asker + " wants to open files and folders on this computer.\n\n" + pause;
    case Grant::ReadFiles:  // "files in {area}"
      return asker + " wants to read " + std::string(subject) + ".\n\n" + pause;
    case Grant::ChangeFiles:  // "change files in {area}"
      return asker + " wants to " + std::string(subject) + ".\n\n" + pause;
  }
  return asker + " wants to use " + std::string(subject) +
         " on this computer.\n\nIt will be able to read that app's window and click and type in "
         "it. " +
         pause;
}

// The key forms of the other kinds of approval. An app subject of such a form is refused, so that
// a grant of one kind never stands for a grant of another.
constexpr std::string_view kOtherKindKeys[] = {kBrowserSubject, kOpenFilesSubject};
constexpr std::string_view kOtherKindPrefixes[] = {"files in ", "change files in ",
                                                   "applescript:", "shortcut:"};

bool names_another_kind(std::string_view key) {
  return std::ranges::find(kOtherKindKeys, key) != std::end(kOtherKindKeys) ||
         std::ranges::any_of(kOtherKindPrefixes,
                             [key](std::string_view prefix) { return key.starts_with(prefix); });
}

[[nodiscard]] Result<void> denied() {
  return std::unexpected(ComputerError::coded("DENIED"));
}

// Shows the dialog on a blocking worker and waits for the answer; none when it could not be
// shown or its job failed.
std::optional<std::string> ask(const AppHandle& app, platform::MessageDialog dialog) {
  auto answer = runtime::spawn_blocking(
      [app, dialog = std::move(dialog)] { return app.show_dialog_blocking(dialog); });
  try {
    auto pressed = answer.get();
    if (!pressed) return std::nullopt;
    return std::move(*pressed);
  } catch (...) {
    return std::nullopt;
  }
}

bool holds(Locked<ApprovalSet>& set, const std::string& key) {
  auto held = set.lock();
  return held->contains(key);
}

// Inserts the key and writes the file while the lock is held, so the file always receives the
// set's state after this change.
void insert_and_save(const AppHandle& app, const std::string& key) {
  auto approvals = app.state<ComputerState>().approvals.lock();
  approvals->insert(key);
  save_approvals(app, *approvals);
}

}  // namespace

Result<void> approve(const AppHandle& app, std::string_view subject, std::string_view requester,
                     Grant grant) {
  const std::string key = util::lowercase(subject);
  if (grant == Grant::UseApp && names_another_kind(key)) {
    return std::unexpected(fail("\"" + util::quoted(subject) +
                                "\" is no app's name: names of that form stand for approvals of "
                                "files, the web browser or scripts."));
  }
  auto& state = app.state<ComputerState>();
  if (holds(state.approvals, key)) return {};
  if (holds(state.temporary_approvals, key)) return {};

  platform::MessageDialog dialog;
  dialog.title = "Allow computer use?";
  dialog.message = approval_message(who(requester), subject, grant);
  dialog.kind = platform::DialogKind::Info;
  dialog.buttons = {kAllowForNow, kAlwaysAllow, kDeny};
  const auto answer = ask(app, std::move(dialog));
  if (!answer) return denied();
  takeover::mark_baseline();

  if (*answer == kAllowForNow) {
    state.temporary_approvals.lock()->insert(key);
    return {};
  }
  if (*answer == kAlwaysAllow) {
    insert_and_save(app, key);
    return {};
  }
  return denied();
}

Result<void> approve_script(const AppHandle& app, std::string_view requester, std::string_view kind,
                            std::string_view detail, const std::optional<std::string>& key) {
  if (key && holds(app.state<ComputerState>().approvals, *key)) return {};

  platform::MessageDialog dialog;
  dialog.title = "Run a script?";
  dialog.message = who(requester) + " wants to run " + std::string(kind) +
                   " on this computer:\n\n" + std::string(detail) +
                   "\n\nOnly run it if this is what you asked for.";
  dialog.kind = platform::DialogKind::Warning;
  if (key) {
    dialog.buttons = {kRun, kAlwaysAllow, kDeny};
  } else {
    dialog.buttons = {kRun, kDeny};
  }
  const auto answer = ask(app, std::move(dialog));
  if (!answer) return denied();
  takeover::mark_baseline();

  if (*answer == kRun) return {};
  if (key && *answer == kAlwaysAllow) {
    remember(app, key);
    return {};
  }
  return denied();
}

void remember(const AppHandle& app, const std::optional<std::string>& key) {
  if (!key) return;
  insert_and_save(app, *key);
}

std::optional<std::filesystem::path> approvals_file(const AppHandle& app) {
  return app.app_data_file(kFileName);
}

void load_approvals(const AppHandle& app) {
  const auto path = approvals_file(app);
  if (!path) return;
  const auto text = util::read_stored_file(*path);
  if (!text || !util::is_valid_utf8(*text)) return;
  // Only white space may surround the array; the JSON parser would skip a byte-order mark.
  if (text->starts_with("\xEF\xBB\xBF")) return;
  const auto value = util::parse_json(*text);
  if (!value || !value->is_array()) return;
  ApprovalSet loaded;
  for (const auto& entry : *value) {
    if (!entry.is_string()) return;
    loaded.insert(entry.get<std::string>());
  }
  *app.state<ComputerState>().approvals.lock() = std::move(loaded);
}

void save_approvals(const AppHandle& app, const ApprovalSet& set) {
  const auto path = approvals_file(app);
  if (!path) return;
  std::error_code ignored;
  std::filesystem::create_directories(path->parent_path(), ignored);
  // Replaced whole, so that a crash or a full disk never leaves half a list behind.
  (void)util::write_file_atomically(*path, util::to_pretty_json_text(util::Json(set)), 0666);
}

void forget_approvals(const AppHandle& app) {
  auto& state = app.state<ComputerState>();
  state.temporary_approvals.lock()->clear();
  auto approvals = state.approvals.lock();
  approvals->clear();
  save_approvals(app, *approvals);
}

}  // namespace velto::computer
