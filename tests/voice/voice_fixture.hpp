#pragma once
// Voice on the headless framework, the sim desktop's speech world and virtual time: a test loads
// a speech scene, drives the voice entry points and moves the clock, then reads the page calls,
// the sim's speech log, the dialogs and voice.json.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/build_settings.hpp"
#include "headless/headless_framework.hpp"
#include "sim/sim_desktop.hpp"
#include "support/headless_loop.hpp"
#include "support/temp_dir.hpp"
#include "support/virtual_clock.hpp"
#include "voice/macos.hpp"
#include "voice/voice.hpp"

namespace velto::voice {

using namespace std::chrono_literals;
using nlohmann::json;

// A headless framework that knows whether main-thread work is queued or running.
class CountingFramework : public platform::headless::HeadlessFramework {
 public:
  bool post(std::function<void()> job) override {
    ++pending_;
    const bool posted = HeadlessFramework::post([this, job = std::move(job)] {
      job();
      --pending_;
    });
    if (!posted) --pending_;
    return posted;
  }
  int pending() const { return pending_; }

 private:
  std::atomic<int> pending_{0};
};

class VoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    framework_->set_data_dir(data_.path());
    platform::WindowSpec spec;
    spec.label = "main";
    ASSERT_TRUE(framework_->create_window(spec).has_value());
    // A recognizer for en-US that works on-device and a microphone; tests replace it.
    load({{"recognizers", {{"en-US", json::object()}}}});
  }

  void TearDown() override {
    // Leave no session, timer or flag behind for the next test.
    WAKE_ON = false;
    on_main([] {
      if (macos::SESSION) macos::close(macos::SESSION->id);
    });
    settle();
    LISTENING = false;
    std::lock_guard lock(LAST_LANG.mutex);
    LAST_LANG.language.clear();
  }

  // Loads a scene with this speech world.
  static void load(const json& speech) {
    auto loaded = platform::sim::load_scene({{"speech", speech}});
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
  }

  // Runs the job on the main thread and waits for it.
  void on_main(std::function<void()> job) { framework_->run_and_wait(std::move(job)); }

  // Waits until every voice and sim thread sleeps or has ended and the main thread is idle.
  void settle() {
    for (;;) {
      const auto activity = clock_.wait_quiet();
      while (framework_->pending() > 0) std::this_thread::sleep_for(1ms);
      if (clock_.quiet_since(activity) && framework_->pending() == 0) return;
    }
  }

  // Moves virtual time on, waking each sleeper at its own time.
  void advance(platform::clock::Duration duration) {
    const auto target = clock_.now() + duration;
    settle();
    for (auto next = clock_.next_deadline(); next && *next <= target;
         next = clock_.next_deadline()) {
      clock_.set_now(*next);
      settle();
    }
    clock_.set_now(target);
    settle();
  }

  // The calls on window.__veltoVoice so far, without the guards, e.g. "listening(true)". Each
  // script first checks that the page is one of the web app.
  std::vector<std::string> calls() const {
    static const std::string prefix = "location.origin === \"" + std::string(config::kWebOrigin) +
                                      "\" && window.__veltoVoice && window.__veltoVoice.";
    std::vector<std::string> out;
    for (const auto& script : framework_->headless_window("main")->scripts()) {
      EXPECT_EQ(script.rfind(prefix, 0), 0u) << script;
      out.push_back(script.substr(prefix.size()));
    }
    return out;
  }

  // The sim's speech log entries of one type.
  static std::vector<json> speech_calls(const std::string& type) {
    std::vector<json> out;
    for (auto& entry : platform::sim::speech_log()) {
      if (entry.at("type") == type) out.push_back(std::move(entry));
    }
    return out;
  }

  // The live session's number and kind, read on the main thread.
  struct Live {
    std::uint64_t id;
    bool wake;
  };
  std::optional<Live> live() {
    std::optional<Live> out;
    on_main([&] {
      if (macos::SESSION) out = Live{macos::SESSION->id, macos::SESSION->wake};
    });
    return out;
  }

  std::size_t sleepers() const { return clock_.sleepers(); }
  const AppHandle& app() const { return app_; }
  platform::headless::HeadlessFramework& framework() { return *framework_; }
  const std::filesystem::path& data_dir() const { return data_.path(); }

 private:
  testing_support::TempDir data_{"velto-voice"};
  testing_support::VirtualClock clock_;
  std::shared_ptr<CountingFramework> framework_ = std::make_shared<CountingFramework>();
  testing_support::HeadlessLoop loop_{framework_};
  AppHandle app_{framework_};
};

}  // namespace velto::voice
