#include "harness.hpp"

#include <optional>

#include "computer/command.hpp"
#include "computer/dispatcher.hpp"
#include "device/poll_loop.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace velto::harness {
namespace {

util::Json parse_error(std::string text) {
  return util::Json{{"parseError", std::move(text)}};
}

}  // namespace

std::optional<std::string> answer_line(const AppHandle& app, std::string_view line) {
  if (util::is_blank(line)) return std::nullopt;
  auto value = util::parse_json(line);
  if (!value) return util::to_json_text(parse_error("the line is " + value.error()));
  auto command = computer::Command::parse(*value);
  if (!command) return util::to_json_text(parse_error(command.error()));
  return util::to_json_text(device::result_body(command->id, computer::run(app, *command)));
}

std::string dialog_line(const platform::MessageDialog& dialog) {
  util::Json buttons =
      dialog.buttons.empty() ? util::Json::array({"OK"}) : util::Json(dialog.buttons);
  return util::to_json_text(
      {{"buttons", std::move(buttons)},
       {"kind", dialog.kind == platform::DialogKind::Warning ? "warning" : "info"},
       {"message", dialog.message},
       {"title", dialog.title}});
}

}  // namespace velto::harness
