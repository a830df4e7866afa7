// The sim desktop's speech recognition: authorization, recognizers per locale and recognition
// tasks that play the scene's scripts, one script per task in the order the tasks start (tasks
// that require on-device recognition from a list of their own when the scene has one). Results
// are delivered on the main queue, as the Speech framework delivers them; a cancelled task gets
// the cancellation error there, and nothing after it.
#include <chrono>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "sim/world.hpp"

namespace platform::sim {

const SpeechScript* ScriptQueue::take(bool repeat) {
  if (repeat && !scripts.empty()) next %= scripts.size();
  if (next >= scripts.size()) return nullptr;
  return &scripts[next++];
}

}  // namespace platform::sim

namespace platform::speech {

struct TaskState {
  std::uint64_t number = 0;
  ResultHandler handler;  // let go once the task has finished
  bool finished = false;
  std::vector<sim::SpeechEvent> after_end;  // played once the request's audio has ended
};

struct RequestState {
  bool partial_results = false;
  bool on_device = false;
  std::vector<std::string> contextual_strings;
  bool ended = false;
  std::weak_ptr<TaskState> task;
};

struct RecognizerState {
  std::string locale;
  bool available = false;
  bool on_device = false;
};

namespace {

using nlohmann::json;

constexpr const char* kCancelled = "Recognition request was canceled";

json task_number(const std::weak_ptr<TaskState>& task) {
  auto live = task.lock();
  return live ? json(live->number) : json();
}

// Runs on the main thread: hands one event to the task's handler unless the task has finished.
void deliver(const std::shared_ptr<TaskState>& task, const sim::SpeechEvent& event) {
  ResultHandler handler;
  {
    auto l = sim::locked();
    if (task->finished) return;
    json entry = {{"type", "deliver"}, {"task", task->number}};
    if (event.error) {
      entry["error"] = *event.error;
    } else {
      entry["text"] = *event.text;
      entry["final"] = event.final;
    }
    sim::log_speech(l.world, std::move(entry));
    if (event.error || event.final) {
      task->finished = true;
      handler = std::move(task->handler);
    } else {
      handler = task->handler;
    }
  }
  if (!handler) return;
  if (event.error) {
    handler(std::nullopt, Error{*event.error});
  } else {
    handler(RecognitionResult{Transcription{*event.text}, event.final}, std::nullopt);
  }
}

// Plays the events from `origin` on, each at its time, on a thread of the recognizer.
void play(std::shared_ptr<TaskState> task, std::vector<sim::SpeechEvent> events,
          clock::Instant origin) {
  if (events.empty()) return;
  (void)clock::start_thread([task = std::move(task), events = std::move(events), origin] {
    for (const auto& event : events) {
      const auto due = origin + std::chrono::duration_cast<clock::Duration>(
                                    std::chrono::duration<double>(event.seconds));
      if (const auto now = clock::now(); due > now) clock::sleep_for(due - now);
      {
        auto l = sim::locked();
        if (task->finished) return;
      }
      (void)main_queue::post([task, event] { deliver(task, event); });
    }
  });
}

const char* status_word(AuthorizationStatus status) {
  switch (status) {
    case AuthorizationStatus::NotDetermined:
      return "not_determined";
    case AuthorizationStatus::Denied:
      return "denied";
    case AuthorizationStatus::Restricted:
      return "restricted";
    case AuthorizationStatus::Authorized:
      return "authorized";
  }
  return "";
}

}  // namespace

AuthorizationStatus authorization_status() {
  auto l = sim::locked();
  return l.scene().speech.status;
}

void request_authorization(std::function<void(AuthorizationStatus)> handler) {
  AuthorizationStatus answer;
  {
    auto l = sim::locked();
    auto& speech = l.scene().speech;
    // The prompt is shown once; its answer stays.
    if (speech.status == AuthorizationStatus::NotDetermined) speech.status = speech.answer;
    answer = speech.status;
    sim::log_speech(l.world, {{"type", "request_authorization"}, {"answer", status_word(answer)}});
  }
  // The answer arrives on a queue of the system.
  (void)clock::start_thread([handler = std::move(handler), answer] { handler(answer); });
}

BufferRequest BufferRequest::create() {
  return BufferRequest(std::make_shared<RequestState>());
}

void BufferRequest::set_should_report_partial_results(bool report) {
  auto l = sim::locked();
  state_->partial_results = report;
}

void BufferRequest::set_requires_on_device_recognition(bool required) {
  auto l = sim::locked();
  state_->on_device = required;
}

void BufferRequest::set_contextual_strings(std::vector<std::string> strings) {
  auto l = sim::locked();
  state_->contextual_strings = std::move(strings);
}

void BufferRequest::append_audio_pcm_buffer(const audio::PcmBuffer& buffer) {
  auto l = sim::locked();
  sim::log_speech(
      l.world,
      {{"type", "append"}, {"task", task_number(state_->task)}, {"frames", buffer.frame_length}});
}

void BufferRequest::end_audio() {
  std::shared_ptr<TaskState> task;
  std::vector<sim::SpeechEvent> events;
  {
    auto l = sim::locked();
    sim::log_speech(l.world, {{"type", "end_audio"}, {"task", task_number(state_->task)}});
    if (state_->ended) return;
    state_->ended = true;
    task = state_->task.lock();
    if (!task || task->finished) return;
    events = std::move(task->after_end);
  }
  play(std::move(task), std::move(events), clock::now());
}

void Task::cancel() {
  ResultHandler handler;
  {
    auto l = sim::locked();
    sim::log_speech(l.world, {{"type", "cancel"}, {"task", state_->number}});
    if (state_->finished) return;
    state_->finished = true;
    handler = std::move(state_->handler);
  }
  if (!handler) return;
  (void)main_queue::post(
      [handler = std::move(handler)] { handler(std::nullopt, Error{kCancelled}); });
}

std::optional<Recognizer> Recognizer::create(const Locale& locale) {
  auto l = sim::locked();
  const auto& recognizers = l.scene().speech.recognizers;
  const auto it = recognizers.find(locale.identifier);
  sim::log_speech(
      l.world,
      {{"type", "recognizer"}, {"locale", locale.identifier}, {"exists", it != recognizers.end()}});
  if (it == recognizers.end()) return std::nullopt;
  return Recognizer(std::make_shared<RecognizerState>(
      RecognizerState{locale.identifier, it->second.available, it->second.on_device}));
}

bool Recognizer::is_available() const {
  return state_->available;
}

bool Recognizer::supports_on_device_recognition() const {
  return state_->on_device;
}

Task Recognizer::recognition_task(const BufferRequest& request, ResultHandler handler) {
  auto task = std::make_shared<TaskState>();
  std::vector<sim::SpeechEvent> events;
  bool ended = false;
  {
    auto l = sim::locked();
    auto& speech = l.scene().speech;
    task->number = ++l.world.speech_tasks;
    task->handler = std::move(handler);
    const auto& req = *request.state_;
    auto& scripts =
        req.on_device && speech.on_device_sessions ? *speech.on_device_sessions : speech.sessions;
    if (const auto* script = scripts.take(speech.repeat)) {
      for (const auto& event : *script) {
        (event.after_end ? task->after_end : events).push_back(event);
      }
    }
    sim::log_speech(l.world, {{"type", "task"},
                              {"task", task->number},
                              {"locale", state_->locale},
                              {"partial_results", req.partial_results},
                              {"on_device", req.on_device},
                              {"contextual_strings", req.contextual_strings}});
    // A recognizer that cannot work on-device fails a request that requires it at once.
    if (req.on_device && !state_->on_device) {
      events = {sim::SpeechEvent{0, false, std::nullopt, false,
                                 "On-device recognition is not supported for " + state_->locale}};
      task->after_end.clear();
    }
    request.state_->task = task;
    ended = req.ended;
  }
  const auto now = clock::now();
  if (ended) play(task, std::exchange(task->after_end, {}), now);
  play(task, std::move(events), now);
  return Task(std::move(task));
}

}  // namespace platform::speech
