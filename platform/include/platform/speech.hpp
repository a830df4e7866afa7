#pragma once
// Speech recognition (the Speech framework) as the system code sees it: the authorization,
// recognizers per locale, buffer requests fed by an audio tap, and recognition tasks whose
// results arrive on the main queue (platform/main_queue.hpp).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.hpp"

namespace platform::speech {

// SFSpeechRecognizerAuthorizationStatus
enum class AuthorizationStatus { NotDetermined, Denied, Restricted, Authorized };

// [SFSpeechRecognizer authorizationStatus]
AuthorizationStatus authorization_status();
// [SFSpeechRecognizer requestAuthorization:]: shows the system's prompt when needed; the handler
// is called with the answer on a queue of the system, not on the main thread.
void request_authorization(std::function<void(AuthorizationStatus)> handler);

// NSLocale from an identifier such as "en-US" or "zh_Hans".
struct Locale {
  std::string identifier;
  // [NSLocale localeWithLocaleIdentifier:]
  static Locale with_identifier(std::string identifier) { return {std::move(identifier)}; }
};

// SFTranscription
struct Transcription {
  std::string formatted_string;
};
// SFSpeechRecognitionResult
struct RecognitionResult {
  Transcription best_transcription;
  bool is_final = false;
};
// NSError
struct Error {
  std::string localized_description;
};

// The result handler of a recognition task: a result, an error, or (rarely) neither.
using ResultHandler =
    std::function<void(const std::optional<RecognitionResult>&, const std::optional<Error>&)>;

struct RequestState;
struct TaskState;
struct RecognizerState;

// SFSpeechAudioBufferRecognitionRequest; copies share one retained request.
class BufferRequest {
 public:
  static BufferRequest create();
  void set_should_report_partial_results(bool report);
  void set_requires_on_device_recognition(bool required);
  void set_contextual_strings(std::vector<std::string> strings);
  // appendAudioPCMBuffer: (called on the audio thread of a tap)
  void append_audio_pcm_buffer(const audio::PcmBuffer& buffer);
  // endAudio
  void end_audio();

 private:
  friend class Recognizer;
  explicit BufferRequest(std::shared_ptr<RequestState> state) : state_(std::move(state)) {}
  std::shared_ptr<RequestState> state_;
};

// SFSpeechRecognitionTask; copies share one retained task.
class Task {
 public:
  void cancel();

 private:
  friend class Recognizer;
  explicit Task(std::shared_ptr<TaskState> state) : state_(std::move(state)) {}
  std::shared_ptr<TaskState> state_;
};

// SFSpeechRecognizer; copies share one retained recognizer.
class Recognizer {
 public:
  // initWithLocale: none when the system has no recognizer for the locale.
  static std::optional<Recognizer> create(const Locale& locale);
  // isAvailable
  bool is_available() const;
  // supportsOnDeviceRecognition
  bool supports_on_device_recognition() const;
  // recognitionTaskWithRequest:resultHandler: the handler is called on the main queue.
  Task recognition_task(const BufferRequest& request, ResultHandler handler);

 private:
  explicit Recognizer(std::shared_ptr<RecognizerState> state) : state_(std::move(state)) {}
  std::shared_ptr<RecognizerState> state_;
};

}  // namespace platform::speech
