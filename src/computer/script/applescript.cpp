#include "computer/script/applescript.hpp"

#include <algorithm>
#include <array>

#include "computer/script/runner.hpp"
#include "platform/programs.hpp"
#include "util/digest.hpp"
#include "util/text.hpp"

namespace velto::computer::script {
namespace {

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

Result<void> check_size(std::string_view script) {
  if (util::is_blank(script))
    return std::unexpected(ComputerError::message_only("script is required."));
  if (util::char_count(script) > kMaxScriptChars) {
    return std::unexpected(
        ComputerError::message_only("The script is longer than " + std::to_string(kMaxScriptChars) +
                                    " characters. Split it into smaller steps."));
  }
  return {};
}

std::vector<std::string> applescript_targets(std::string_view script) {
  // Only ASCII letters are lower-cased, so positions in the copy match the script's.
  std::string lowered(script);
  std::ranges::transform(lowered, lowered.begin(), ascii_lower);
  constexpr std::string_view kOpening = "application \"";

  std::vector<std::string> names;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t found = lowered.find(kOpening, pos);
    if (found == std::string::npos) break;
    const std::size_t begin = found + kOpening.size();
    const std::size_t close = script.find('"', begin);
    if (close == std::string_view::npos) break;  // an unclosed name ends the scan
    const std::string_view name = util::trim(script.substr(begin, close - begin));
    const bool known = std::ranges::any_of(
        names, [&](const std::string& n) { return equal_ignoring_ascii_case(n, name); });
    if (!name.empty() && !known) names.emplace_back(name);
    pos = close + 1;
  }
  return names;
}

bool applescript_is_broad(std::string_view script) {
  static constexpr std::array<std::string_view, 6> kBroadPhrases = {
      "do shell script", "run script", "load script", "store script", "system events", "osascript"};
  const std::string lowered = util::lowercase(script);
  for (std::string_view phrase : kBroadPhrases) {
    if (lowered.find(phrase) != std::string::npos) return true;
  }
  return applescript_targets(script).size() != 1;
}

std::optional<std::string> applescript_key(std::string_view script) {
  if (applescript_is_broad(script)) return std::nullopt;
  return "applescript:" + util::lowercase(applescript_targets(script).front()) + ":" +
         util::sha256_hex(script);
}

JsonResult run_applescript(const std::string& script) {
  JsonResult result = run(Command{platform::programs::osascript(), {"-e", script}});
  if (!result && result.error().message.find("-1743") != std::string::npos) {
    return std::unexpected(ComputerError::coded("AUTOMATION_PERMISSION_MISSING"));
  }
  return result;
}

}  // namespace velto::computer::script
