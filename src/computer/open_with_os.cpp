#include "computer/args.hpp"
#include "computer/script/runner.hpp"
#include "platform/opener.hpp"

namespace velto::computer {

Result<void> open_with_os(const OpenTarget& target) {
  platform::opener::Invocation open;
  switch (target.kind) {
    case OpenTarget::Url:
      open = platform::opener::for_url(target.text);
      break;
    case OpenTarget::Path:
      // A relative path that starts with "-" would read as an option of the command.
      open = platform::opener::for_path(target.text.starts_with("-") ? "./" + target.text
                                                                     : target.text);
      break;
    case OpenTarget::App:
      open = platform::opener::for_app(target.text);
      break;
  }
  const auto status = script::run_attached({open.program, open.args});
  if (!status || !status->success()) {
    return std::unexpected(
        ComputerError::message_only("Could not open that. Check the app name or path."));
  }
  return {};
}

}  // namespace velto::computer
