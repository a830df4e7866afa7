#include "computer/open_target.hpp"

#include <cstdlib>
#include <optional>

#include "platform/opener.hpp"
#include "util/text.hpp"

namespace velto::computer {
namespace {

// HOME, else USERPROFILE; a variable that is unset or not valid UTF-8 is unusable.
std::optional<std::string> home_folder() {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    const char* value = std::getenv(name);
    if (value && util::is_valid_utf8(value)) return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

OpenTarget classify(std::string_view target) {
  const std::string_view s = util::trim(target);
  if (s.empty()) return {OpenTarget::App, ""};
  if (s.starts_with("http://") || s.starts_with("https://"))
    return {OpenTarget::Url, std::string(s)};
  if (s.starts_with("/") || s.starts_with("~/") ||
      s.find_first_of("\\/") != std::string_view::npos) {
    if (s.starts_with("~/")) {
      if (auto home = home_folder())
        return {OpenTarget::Path, *home + "/" + std::string(s.substr(2))};
    }
    return {OpenTarget::Path, std::string(s)};
  }
  return {OpenTarget::App, std::string(s)};
}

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
  if (!platform::opener::launch(open)) {
    return std::unexpected(
        ComputerError::message_only("Could not open that. Check the app name or path."));
  }
  return {};
}

}  // namespace velto::computer
