#include "computer/file_script_actions.hpp"

#include <optional>
#include <string>

#include "computer/approvals.hpp"
#include "computer/args.hpp"
#include "computer/bridge.hpp"
#include "computer/files/listing.hpp"
#include "computer/files/reading.hpp"
#include "computer/files/resolve.hpp"
#include "computer/files/search.hpp"
#include "computer/files/writing.hpp"
#include "computer/open_target.hpp"
#include "computer/script/applescript.hpp"
#include "computer/script/shortcuts.hpp"
#include "util/quoted.hpp"
#include "util/text.hpp"

namespace velto::computer {
namespace {

// The approval of `open`: a category for addresses and paths, else the app's name.
[[nodiscard]] Result<void> approve_open(const AppHandle& app, const OpenTarget& target,
                                        std::string_view requester) {
  switch (target.kind) {
    case OpenTarget::Url:
      return approve(app, kBrowserSubject, requester, Grant::OpenPages);
    case OpenTarget::Path:
      return approve(app, kOpenFilesSubject, requester, Grant::OpenFiles);
    case OpenTarget::App:
      break;
  }
  return approve(app, target.text, requester, Grant::UseApp);
}

// The arguments of the four file actions, copied for the blocking pool.
struct FileArgs {
  std::string location;  // `path`, or `folder` for find_files; "~" when absent
  std::string query;     // find_files
  std::string content;   // write_file
  std::string mode;      // write_file
};

FileArgs read_file_args(const Command& command) {
  const util::Json& args = command.args;
  return {
      std::string(str_arg(args, command.action == "find_files" ? "folder" : "path").value_or("~")),
      std::string(str_arg(args, "query").value_or("")),
      std::string(any_str_arg(args, "content").value_or("")),
      std::string(str_arg(args, "mode").value_or("create")),
  };
}

// The four file actions: the location, its subject before any dialog, the approval, then the
// work on the blocking pool.
[[nodiscard]] JsonResult file_action(const AppHandle& app, const Command& command) {
  const std::string& action = command.action;
  FileArgs args = read_file_args(command);
  const bool writes = action == "write_file";
  const Result<std::string> subject =
      writes ? files::write_subject(args.location) : files::read_subject(args.location);
  if (!subject) return std::unexpected(subject.error());
  const Grant grant = writes ? Grant::ChangeFiles : Grant::ReadFiles;
  if (auto approved = approve(app, *subject, command.requester, grant); !approved) {
    return std::unexpected(approved.error());
  }
  return blocking([action, args = std::move(args)]() -> JsonResult {
    if (action == "read_file") return files::read(args.location);
    if (action == "list_files") return files::list(args.location);
    if (action == "find_files") return files::search(args.query, args.location);
    return files::write(args.location, args.content, args.mode);
  });
}

[[nodiscard]] JsonResult run_script(const AppHandle& app, const util::Json& args,
                                    std::string_view requester) {
  const std::string language = util::lowercase(str_arg(args, "language").value_or(""));
  const std::string script(str_arg(args, "script").value_or(""));
  if (auto sized = script::check_size(script); !sized) return std::unexpected(sized.error());
  if (language != "applescript") {
    return std::unexpected(fail("Script language \"" + util::quoted(language) +
                                "\" is not available on this computer. Use applescript."));
  }
  // Only a script that addresses one app may be always allowed, and only that script's text.
  const std::optional<std::string> key = script::applescript_key(script);
  if (auto approved = approve_script(app, requester, "an AppleScript", script, key); !approved) {
    return std::unexpected(approved.error());
  }
  return blocking([script] { return script::run_applescript(script); });
}

[[nodiscard]] JsonResult run_shortcut(const AppHandle& app, const util::Json& args,
                                      std::string_view requester) {
  const auto name_arg = str_arg(args, "name");
  if (!name_arg) return std::unexpected(fail("name is required."));
  const std::string name(*name_arg);
  std::optional<std::string> input;
  if (auto sent = str_arg(args, "input")) input = std::string(*sent);

  std::string detail = "Shortcut \"" + name + "\"";
  if (input) detail += " with input:\n" + std::string(util::clip(*input, 1000));
  const std::string key = "shortcut:" + util::lowercase(name);
  if (auto approved = approve_script(app, requester, "a Shortcut", detail, key); !approved) {
    return std::unexpected(approved.error());
  }
  return blocking([name, input] { return script::run_shortcut(name, input); });
}

}  // namespace

JsonResult open_action(const AppHandle& app, const Command& command) {
  const auto target = str_arg(command.args, "target");
  if (!target) return std::unexpected(fail("target is required."));
  const OpenTarget classified = classify(*target);
  if (auto approved = approve_open(app, classified, command.requester); !approved) {
    return std::unexpected(approved.error());
  }
  // The open command is started and waited for in this command's own task.
  if (auto opened = open_with_os(classified); !opened) return std::unexpected(opened.error());
  return util::Json{{"opened", std::string(*target)}};
}

JsonResult read_file_action(const AppHandle& app, const Command& command) {
  return file_action(app, command);
}

JsonResult list_files_action(const AppHandle& app, const Command& command) {
  return file_action(app, command);
}

JsonResult find_files_action(const AppHandle& app, const Command& command) {
  return file_action(app, command);
}

JsonResult write_file_action(const AppHandle& app, const Command& command) {
  return file_action(app, command);
}

JsonResult run_script_action(const AppHandle& app, const Command& command) {
  if (command.action == "shortcuts") return blocking([] { return script::list_shortcuts(); });
  if (command.action == "run_script") return run_script(app, command.args, command.requester);
  return run_shortcut(app, command.args, command.requester);
}

}  // namespace velto::computer
