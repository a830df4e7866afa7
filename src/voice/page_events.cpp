// Events to the web page: short scripts evaluated in the main window that call the page's
// window.__veltoVoice object, guarded so that a page without it ignores them. Only a document of
// the web app hears them: the window may hold another by the time a script runs there.
#include "config/web_origin.hpp"
#include "shell/main_window.hpp"
#include "util/json.hpp"
#include "util/url.hpp"
#include "voice/voice.hpp"

namespace velto::voice {
namespace {

constexpr std::string_view kGuardPrefix = "window.__veltoVoice && window.__veltoVoice.";

// The text as a JSON string literal: quotation marks, backslashes and control characters
// escaped, every other character as itself.
std::string string_literal(std::string_view text) {
  return util::to_json_text(util::Json(std::string(text)));
}

std::string_view word(bool value) {
  return value ? "true" : "false";
}

// The check of the document's origin that comes first in every script, read by the page itself
// when the script runs.
const std::string& origin_check() {
  static const std::string check = [] {
    const auto origin = util::parse_url(config::web_origin());
    const auto reported = origin ? util::origin_text(*origin) : std::nullopt;
    return "location.origin === " + string_literal(reported.value_or(config::web_origin())) +
           " && ";
  }();
  return check;
}

}  // namespace

void emit(const AppHandle& app, std::string_view call) {
  const auto window = app.window(kMainWindowLabel);
  if (!window) return;
  std::string script = origin_check();
  script += kGuardPrefix;
  script += call;
  // Nothing is awaited; a failed evaluation is dropped.
  (void)window->eval(script);
}

void set_listening(const AppHandle& app, bool on) {
  LISTENING = on;
  emit(app, "listening(" + std::string(word(on)) + ")");
}

void emit_transcript(const AppHandle& app, std::string_view text, bool final) {
  emit(app, "transcript(" + string_literal(text) + ", " + std::string(word(final)) + ")");
}

void emit_error(const AppHandle& app, std::string_view code) {
  emit(app, "error(" + string_literal(code) + ")");
}

}  // namespace velto::voice
