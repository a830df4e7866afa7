// Which script of the speech world a recognition task plays: the tasks share one list in the
// order they start, unless the tasks that require on-device recognition have a list of their
// own; a list that repeats starts over after its last script.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/main_queue.hpp"
#include "platform/speech.hpp"
#include "sim/sim_desktop.hpp"
#include "support/eventually.hpp"

namespace platform::sim {
namespace {

using nlohmann::json;

// Tasks started one after another on the en-US recognizer, each heard through its handler.
class SpeechScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    // Results are handed over on the thread that plays them: the test has no event loop.
    main_queue::serve(this, [](std::function<void()> job) {
      job();
      return true;
    });
  }
  void TearDown() override { main_queue::stop_serving(this); }

  static void load(json speech) {
    speech["recognizers"] = {{"en-US", json::object()}};
    auto loaded = load_scene({{"speech", speech}});
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
  }

  // Starts a task whose request requires on-device recognition or not.
  void start(bool on_device) {
    auto recognizer = speech::Recognizer::create(speech::Locale::with_identifier("en-US"));
    ASSERT_TRUE(recognizer);
    auto request = speech::BufferRequest::create();
    request.set_requires_on_device_recognition(on_device);
    std::size_t index = 0;
    {
      std::lock_guard lock(mutex_);
      index = heard_.size();
      heard_.emplace_back();
    }
    tasks_.push_back(recognizer->recognition_task(
        request, [this, index](const std::optional<speech::RecognitionResult>& result,
                               const std::optional<speech::Error>&) {
          std::lock_guard lock(mutex_);
          if (result) heard_[index] = result->best_transcription.formatted_string;
        }));
  }

  // What each task heard, in the order they started ("" for a task that heard nothing), once
  // `expected` of them heard something.
  std::vector<std::string> heard(std::size_t expected) {
    const auto count = [&] {
      std::lock_guard lock(mutex_);
      return static_cast<std::size_t>(std::ranges::count_if(
          heard_, [](const std::optional<std::string>& text) { return text.has_value(); }));
    };
    EXPECT_TRUE(velto::testing_support::eventually([&] { return count() >= expected; }));
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const auto& text : heard_) texts.push_back(text.value_or(""));
    return texts;
  }

 private:
  std::mutex mutex_;
  std::vector<std::optional<std::string>> heard_;
  std::vector<speech::Task> tasks_;
};

json script(const std::string& text) {
  return json::array({{{"at", 0}, {"text", text}, {"final", true}}});
}

TEST_F(SpeechScripts, WithOneListEveryTaskTakesTheNextScriptAndNoneBeyondIt) {
  load({{"sessions", {script("one"), script("two")}}});
  start(true);
  start(false);
  start(false);
  EXPECT_EQ(heard(2), (std::vector<std::string>{"one", "two", ""}));
}

TEST_F(SpeechScripts, OnDeviceTasksTakeTheirOwnListInWhateverOrderTheTasksStart) {
  load({{"sessions", {script("d1"), script("d2")}}, {"on_device_sessions", {script("w1")}}});
  start(false);
  start(true);
  start(true);
  start(false);
  start(false);
  EXPECT_EQ(heard(3), (std::vector<std::string>{"d1", "w1", "", "d2", ""}));
}

TEST_F(SpeechScripts, RepeatingListsStartOverAfterTheirLastScript) {
  load({{"sessions", {script("d1"), script("d2")}},
        {"on_device_sessions", {script("w1"), json::array()}},
        {"repeat", true}});
  for (const bool on_device : {true, false, true, false, true, false, false}) start(on_device);
  EXPECT_EQ(heard(6), (std::vector<std::string>{"w1", "d1", "", "d2", "w1", "d1", "d2"}));
}

TEST_F(SpeechScripts, AnEmptyListThatRepeatsGivesNoEvents) {
  load({{"sessions", {script("d1")}}, {"on_device_sessions", json::array()}, {"repeat", true}});
  start(true);
  start(false);
  EXPECT_EQ(heard(1), (std::vector<std::string>{"", "d1"}));
}

}  // namespace
}  // namespace platform::sim
