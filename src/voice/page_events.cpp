// Events to the web page: short scripts evaluated in the main window that call the page's
// window.__veltoVoice object, guarded so that a page without it ignores them.
#include "shell/main_window.hpp"
#include "util/json.hpp"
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

}  // namespace

void emit(const AppHandle& app, std::string_view call) {
  const auto window = app.window(kMainWindowLabel);
  if (!window) return;
  std::string script(kGuardPrefix);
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
