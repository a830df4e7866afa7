// Opening and closing speech sessions on the main thread.
#include <functional>

#include "util/log_line.hpp"
#include "voice/macos.hpp"
#include "voice/result_handlers.hpp"
#include "voice/voice.hpp"

namespace velto::voice::macos {

std::optional<Session> SESSION;
TimingSlot TIMING;

namespace {

namespace speech = platform::speech;
namespace audio = platform::audio;

// The permission step of both starts: true when recognition is authorized. When the user has
// not been asked yet, asks and runs `again` on the main thread once permission is granted.
bool authorized(const AppHandle& app, std::function<void()> again) {
  switch (speech::authorization_status()) {
    case speech::AuthorizationStatus::NotDetermined:
      // The answer arrives on a queue of the system.
      speech::request_authorization([app, again = std::move(again)](speech::AuthorizationStatus s) {
        if (s == speech::AuthorizationStatus::Authorized) {
          (void)app.run_on_main(again);
        } else {
          emit_error(app, "denied");
        }
      });
      return false;
    case speech::AuthorizationStatus::Denied:
    case speech::AuthorizationStatus::Restricted:
      emit_error(app, "denied");
      return false;
    case speech::AuthorizationStatus::Authorized:
      return true;
  }
  return false;
}

enum class MicFailure { BadFormat, StartFailed };

// An engine whose input tap feeds the request, started; the tap is gone again when the start
// fails.
std::expected<audio::Engine, MicFailure> open_microphone(const speech::BufferRequest& request) {
  auto engine = audio::Engine::create();
  auto input = engine.input_node();
  const auto format = input.output_format(0);
  if (format.sample_rate <= 0 || format.channel_count == 0) {
    return std::unexpected(MicFailure::BadFormat);
  }
  // Called on an audio thread: only hands the buffer on.
  input.install_tap(
      0, kTapFrames, format,
      [request = speech::BufferRequest(request)](const audio::PcmBuffer& buffer) mutable {
        request.append_audio_pcm_buffer(buffer);
      });
  engine.prepare();
  if (auto started = engine.start(); !started) {
    input.remove_tap(0);
    util::log_line("voice", "mic gagal nyala: " + started.error().localized_description);
    return std::unexpected(MicFailure::StartFailed);
  }
  return engine;
}

// Takes the next number, sets up the timing, starts the recognition task and stores the session.
std::uint64_t open(const AppHandle& app, speech::Recognizer recognizer,
                   speech::BufferRequest request, audio::Engine engine, bool wake) {
  const std::uint64_t id = NEXT_ID.fetch_add(1);
  {
    std::lock_guard lock(TIMING.mutex);
    TIMING.timing = Timing{"", platform::clock::now(), std::nullopt, std::nullopt, id, wake, false};
  }
  auto handler = wake ? wake_result_handler(app, id) : dictation_result_handler(app, id);
  auto task = recognizer.recognition_task(request, std::move(handler));
  SESSION = Session{
      std::move(engine), std::move(request), std::move(task), std::move(recognizer), id, wake};
  return id;
}

}  // namespace

void start(const AppHandle& app, const std::string& language) {
  if (SESSION) {
    if (!SESSION->wake) return;
    close(SESSION->id);
  }
  if (!authorized(app, [app, language] { start(app, language); })) return;

  auto fail = [&app](std::string_view code) {
    emit_error(app, code);
    resume_wake(app);
  };
  auto recognizer = speech::Recognizer::create(speech::Locale::with_identifier(language));
  if (!recognizer) return fail("unsupported");
  if (!recognizer->is_available()) return fail("unavailable");
  auto request = speech::BufferRequest::create();
  request.set_should_report_partial_results(true);
  auto engine = open_microphone(request);
  if (!engine) return fail(engine.error() == MicFailure::BadFormat ? "mic" : "denied");

  const auto id = open(app, std::move(*recognizer), std::move(request), std::move(*engine), false);
  set_listening(app, true);
  watch(app, id);
}

void start_wake(const AppHandle& app) {
  if (!WAKE_ON || SESSION) return;
  if (!authorized(app, [app] { start_wake(app); })) return;

  // Failures from here on are not reported; they only schedule another try.
  auto recognizer =
      speech::Recognizer::create(speech::Locale::with_identifier(std::string(kWakeLanguage)));
  if (!recognizer || !recognizer->is_available()) return resume_wake(app);
  auto request = speech::BufferRequest::create();
  request.set_should_report_partial_results(true);
  request.set_requires_on_device_recognition(true);
  request.set_contextual_strings({"Hey Velto", "Velto"});
  auto engine = open_microphone(request);
  if (!engine) return resume_wake(app);

  const auto id = open(app, std::move(*recognizer), std::move(request), std::move(*engine), true);
  watch(app, id);
}

std::optional<std::string> set_wake(const AppHandle& app, bool on) {
  if (on) {
    const auto recognizer =
        speech::Recognizer::create(speech::Locale::with_identifier(std::string(kWakeLanguage)));
    if (!recognizer || !recognizer->supports_on_device_recognition()) return "unsupported";
    start_wake(app);
    return std::nullopt;
  }
  // A dictation session is left running.
  if (SESSION && SESSION->wake) close(SESSION->id);
  return std::nullopt;
}

void stop() {
  if (SESSION && !SESSION->wake) end_audio(SESSION->id);
}

bool close(std::uint64_t id) {
  if (!SESSION || SESSION->id != id) return false;
  Session session = std::move(*SESSION);
  SESSION.reset();
  session.engine.stop();
  session.engine.input_node().remove_tap(0);
  session.request.end_audio();
  session.task.cancel();
  {
    std::lock_guard lock(TIMING.mutex);
    if (TIMING.timing && TIMING.timing->id == id) TIMING.timing.reset();
  }
  return true;
}

void end_audio(std::uint64_t id) {
  if (SESSION && SESSION->id == id) {
    SESSION->engine.stop();
    SESSION->engine.input_node().remove_tap(0);
    SESSION->request.end_audio();
  }
  std::lock_guard lock(TIMING.mutex);
  if (TIMING.timing && TIMING.timing->id == id && !TIMING.timing->ended) {
    TIMING.timing->ended = platform::clock::now();
  }
}

void finish(const AppHandle& app, std::uint64_t id) {
  if (!close(id)) return;
  set_listening(app, false);
  resume_wake(app);
}

}  // namespace velto::voice::macos
