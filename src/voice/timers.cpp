// The timer thread of each session and the delayed restart of wake listening. Neither touches a
// session or a system object: they read and write the timing under its lock and post their steps
// to the main thread.
#include <cstdlib>

#include "util/log_line.hpp"
#include "voice/macos.hpp"
#include "voice/voice.hpp"

namespace velto::voice::macos {
namespace {

namespace clock = platform::clock;

// A session without its timer, or wake listening without its restart, would run unchecked.
void start_or_die(std::function<void()> body) {
  if (auto started = clock::start_thread(std::move(body)); !started) {
    util::log_line("voice", "gagal bikin thread: " + started.error());
    std::abort();
  }
}

enum class Tick { Continue, EndAudio, Renew, Finish, Gone };

// One look at the timing, under its lock: what the timer does next.
Tick look(std::uint64_t id) {
  std::lock_guard lock(TIMING.mutex);
  auto& timing = TIMING.timing;
  if (!timing || timing->id != id) return Tick::Gone;
  const auto now = clock::now();
  if (timing->wake) return now - timing->started > kWakeRenewal ? Tick::Renew : Tick::Continue;
  if (timing->ended) return now - *timing->ended > kEndGrace ? Tick::Finish : Tick::Continue;
  const bool silence =
      !timing->text.empty() && timing->changed && now - *timing->changed > kSilence;
  const bool nothing_said = timing->text.empty() && now - timing->started > kNothingSaid;
  const bool too_long = now - timing->started > kLengthLimit;
  if (!silence && !nothing_said && !too_long) return Tick::Continue;
  timing->ended = now;
  return Tick::EndAudio;
}

}  // namespace

void watch(const AppHandle& app, std::uint64_t id) {
  start_or_die([app, id] {
    for (;;) {
      clock::sleep_for(kTick);
      switch (look(id)) {
        case Tick::Continue:
          break;
        case Tick::EndAudio:
          (void)app.run_on_main([id] { end_audio(id); });
          break;
        case Tick::Renew:
          (void)app.run_on_main([app, id] {
            if (close(id)) start_wake(app);
          });
          return;
        case Tick::Finish:
          (void)app.run_on_main([app, id] {
            deliver_pending(app, id);
            finish(app, id);
          });
          return;
        case Tick::Gone:
          return;
      }
    }
  });
}

void resume_wake(const AppHandle& app) {
  if (!WAKE_ON) return;
  start_or_die([app] {
    clock::sleep_for(kWakeRestart);
    (void)app.run_on_main([app] { start_wake(app); });
  });
}

}  // namespace velto::voice::macos
