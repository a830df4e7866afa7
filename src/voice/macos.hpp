#pragma once
// Speech sessions: dictation in the page's language and on-device wake listening in "en-US",
// at most one at a time, each with a timer thread; the wake-phrase matcher. Every recognition
// and audio object lives on the main thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/audio.hpp"
#include "platform/clock.hpp"
#include "platform/speech.hpp"
#include "runtime/app_handle.hpp"

namespace velto::voice::macos {

using Instant = platform::clock::Instant;

// The one live recognition session.
struct Session {
  platform::audio::Engine engine;
  platform::speech::BufferRequest request;
  platform::speech::Task task;
  platform::speech::Recognizer recognizer;
  std::uint64_t id = 0;
  bool wake = false;
};

// The timer state of the live session, shared with its timer thread.
struct Timing {
  std::string text;
  Instant started;
  std::optional<Instant> changed;
  std::optional<Instant> ended;
  std::uint64_t id = 0;
  bool wake = false;
  bool delivered = false;
};

// The live session; touched on the main thread only, so it needs no lock.
extern std::optional<Session> SESSION;
// The live session's timing, behind its lock. The lock may be taken while the main thread works
// on SESSION, never the other way round; it is let go before any post or page call.
struct TimingSlot {
  std::mutex mutex;
  std::optional<Timing> timing;
};
extern TimingSlot TIMING;
// The next session number.
inline std::atomic<std::uint64_t> NEXT_ID{1};

// Timer rules; each counts once strictly more time than this has passed.
inline constexpr std::chrono::milliseconds kTick{200};
inline constexpr std::chrono::milliseconds kSilence{1300};
inline constexpr std::chrono::seconds kNothingSaid{8};
inline constexpr std::chrono::seconds kLengthLimit{45};
inline constexpr std::chrono::seconds kEndGrace{3};
inline constexpr std::chrono::seconds kWakeRenewal{50};
inline constexpr std::chrono::milliseconds kWakeRestart{700};
// Frames per tapped audio buffer.
inline constexpr std::uint32_t kTapFrames = 1024;
// The wake session's language and the phrases it listens for best.
inline constexpr std::string_view kWakeLanguage = "en-US";

// All of these run on the main thread.

// Opens a dictation session in the language, closing a wake session first; nothing while
// dictation runs. Failures go to the page as error codes.
void start(const AppHandle& app, const std::string& language);
// Opens a wake session when wake listening is on and no session is open.
void start_wake(const AppHandle& app);
// Switches wake listening: "unsupported" when the computer cannot recognize "en-US" on-device.
std::optional<std::string> set_wake(const AppHandle& app, bool on);
// Ends the audio of a running dictation session.
void stop();
// Closes the session with this number; true when it was open. Sends nothing.
bool close(std::uint64_t id);
// Ends the microphone input of the session; its task goes on to deliver a final result.
void end_audio(std::uint64_t id);
// Closes a dictation session, tells the page and brings wake listening back.
void finish(const AppHandle& app, std::uint64_t id);
// Records the session's latest transcript.
void note_text(std::uint64_t id, const std::string& text, bool final);
// Sends the held-back transcript as final, once.
void deliver_pending(const AppHandle& app, std::uint64_t id);

// Starts the session's timer thread.
void watch(const AppHandle& app, std::uint64_t id);
// Starts wake listening again after a pause, when it is switched on. Any thread.
void resume_wake(const AppHandle& app);

// Whether a wake session's transcript holds the wake phrase ("Hey Velto" and its variants).
bool heard_wake_phrase(std::string_view text);

}  // namespace velto::voice::macos
