// What the sessions do with the recognizer's results: the transcript kept for the timer, the
// held-back text, and the result handlers of dictation and wake listening.
#include "shell/main_window.hpp"
#include "voice/macos.hpp"
#include "voice/result_handlers.hpp"
#include "voice/voice.hpp"

namespace velto::voice::macos {
namespace {

namespace speech = platform::speech;

bool is_live(std::uint64_t id) {
  return SESSION && SESSION->id == id;
}

using Result = std::optional<speech::RecognitionResult>;
using Error = std::optional<speech::Error>;
// What a session does with one result or error of its recognition task.
using OnResult = void (*)(const AppHandle& app, std::uint64_t id, const Result& result,
                          const Error& error);

// The handler of the session with this number: on_result sees its results and errors only while
// the application lives and the session is the live one.
speech::ResultHandler for_live_session(const AppHandle& app, std::uint64_t id, OnResult on_result) {
  return [weak = app.weak(), id, on_result](const Result& result, const Error& error) {
    const auto app = weak.lock();
    if (app && is_live(id)) on_result(*app, id, result, error);
  };
}

void on_dictation_result(const AppHandle& app, std::uint64_t id, const Result& result,
                         const Error& error) {
  if (result) {
    const std::string& text = result->best_transcription.formatted_string;
    const bool final = result->is_final;
    note_text(id, text, final);
    // Every non-empty result goes to the page, also when its text did not change.
    if (!text.empty()) emit_transcript(app, text, final);
    if (final) finish(app, id);
  } else if (error) {
    deliver_pending(app, id);
    finish(app, id);
  }
}

void on_wake_result(const AppHandle& app, std::uint64_t id, const Result& result,
                    const Error& error) {
  if (result) {
    const std::string& text = result->best_transcription.formatted_string;
    note_text(id, text, result->is_final);
    if (heard_wake_phrase(text)) {
      close(id);
      show_main(app);
      emit(app, "wake()");
      // Opens dictation through the main thread right after this.
      voice::start(app, std::nullopt);
    } else if (result->is_final) {
      close(id);
      resume_wake(app);
    }
  } else if (error) {
    close(id);
    resume_wake(app);
  }
}

}  // namespace

void note_text(std::uint64_t id, const std::string& text, bool final) {
  std::lock_guard lock(TIMING.mutex);
  auto& timing = TIMING.timing;
  if (!timing || timing->id != id) return;
  if (text != timing->text) {
    timing->text = text;
    timing->changed = platform::clock::now();
  }
  if (final && !text.empty()) timing->delivered = true;
}

void deliver_pending(const AppHandle& app, std::uint64_t id) {
  std::string text;
  {
    std::lock_guard lock(TIMING.mutex);
    auto& timing = TIMING.timing;
    if (!timing || timing->id != id || timing->delivered || timing->text.empty()) return;
    timing->delivered = true;
    text = timing->text;
  }
  emit_transcript(app, text, true);
}

speech::ResultHandler dictation_result_handler(const AppHandle& app, std::uint64_t id) {
  return for_live_session(app, id, on_dictation_result);
}

speech::ResultHandler wake_result_handler(const AppHandle& app, std::uint64_t id) {
  return for_live_session(app, id, on_wake_result);
}

}  // namespace velto::voice::macos
