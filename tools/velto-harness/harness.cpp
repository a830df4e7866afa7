#include "harness.hpp"

#include <optional>

#include "computer/command.hpp"
#include "computer/dispatcher.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace velto::harness {
namespace {

// The body of one result, as posted to the service.
util::Json result_body(const computer::Command& command, const computer::JsonResult& outcome) {
  util::Json body{{"commandId", command.id}, {"ok", outcome.has_value()}};
  if (outcome) {
    body["result"] = outcome->is_object() ? *outcome : util::Json{{"value", *outcome}};
  } else {
    body["error"] = outcome.error().code.value_or(outcome.error().message);
  }
  return body;
}

util::Json parse_error(std::string text) {
  return util::Json{{"parseError", std::move(text)}};
}

}  // namespace

std::optional<std::string> answer_line(const AppHandle& app, std::string_view line) {
  if (util::is_blank(line)) return std::nullopt;
  auto value = util::parse_json(line);
  if (!value) return util::to_json_text(parse_error("the line is not JSON"));
  auto command = computer::Command::parse(*value);
  if (!command) return util::to_json_text(parse_error(command.error()));
  return util::to_json_text(result_body(*command, computer::run(app, *command)));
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
