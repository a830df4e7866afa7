// Speech sessions on the sim's speech world and virtual time: dictation and wake listening, their
// timer rules, the restart of wake listening and the page calls they cause.
#include "voice/result_handlers.hpp"
#include "voice_fixture.hpp"

namespace velto::voice {
namespace {

// A speech world with an en-US recognizer and one script per session, in order.
json world(json sessions, json extra = json::object()) {
  json speech = {{"recognizers", {{"en-US", json::object()}}}, {"sessions", std::move(sessions)}};
  speech.update(extra);
  return speech;
}

json result(double at, const std::string& text, bool final = false) {
  return {{"at", at}, {"text", text}, {"final", final}};
}

class SessionTest : public VoiceTest {
 protected:
  void start_dictation() {
    start(app(), std::nullopt);
    settle();
  }
  void stop_dictation() {
    on_main([] { macos::stop(); });
    settle();
  }
  void switch_wake(bool on) {
    set_wake(app(), on);
    settle();
  }
  std::size_t tasks() const { return speech_calls("task").size(); }
};

TEST_F(SessionTest, DictationTapsTheMicrophoneAndASecondStartDoesNothing) {
  load(world({json::array()}, {{"input", {{"sample_rate", 44100}, {"channels", 2}}}}));
  start_dictation();
  start_dictation();
  EXPECT_EQ(calls(), std::vector<std::string>{"listening(true)"});
  EXPECT_TRUE(LISTENING);
  ASSERT_EQ(tasks(), 1u);
  const auto task = speech_calls("task")[0];
  EXPECT_EQ(task.at("locale"), "en-US");
  EXPECT_EQ(task.at("partial_results"), true);
  EXPECT_EQ(task.at("on_device"), false);
  EXPECT_EQ(task.at("contextual_strings"), json::array());
  const auto taps = speech_calls("install_tap");
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0], (json{{"type", "install_tap"},
                           {"bus", 0},
                           {"buffer_size", 1024},
                           {"sample_rate", 44100.0},
                           {"channels", 2}}));
  // The tap hands the microphone's buffers to the request. The engine starts before the task
  // does, so a buffer can reach the request before its task exists (the request keeps it).
  const auto appended = speech_calls("append");
  ASSERT_FALSE(appended.empty());
  EXPECT_EQ(appended[0].at("frames"), 1024);
  EXPECT_TRUE(appended[0].at("task") == task.at("task") || appended[0].at("task").is_null())
      << appended[0];
}

TEST_F(SessionTest, StopEndsTheAudioAndTheFinalResultEndsDictation) {
  load(world({json::array(
      {result(0.5, "hello"), {{"after_end", 0.3}, {"text", "hello world"}, {"final", true}}})}));
  start_dictation();
  advance(600ms);
  stop_dictation();
  EXPECT_EQ(speech_calls("end_audio").size(), 1u);
  EXPECT_TRUE(speech_calls("cancel").empty()) << "the task goes on after the audio ended";
  advance(300ms);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"listening(true)", "transcript(\"hello\", false)",
                                      "transcript(\"hello world\", true)", "listening(false)"}));
  EXPECT_FALSE(LISTENING);
  EXPECT_FALSE(live());
  advance(5s);
  EXPECT_EQ(calls().size(), 4u) << "the held-back text is not sent again";
}

TEST_F(SessionTest, StopWithoutDictationDoesNothing) {
  load(world({json::array()}));
  stop_dictation();
  switch_wake(true);
  const auto wake = live();
  ASSERT_TRUE(wake && wake->wake);
  stop_dictation();
  EXPECT_TRUE(speech_calls("end_audio").empty());
  EXPECT_EQ(live()->id, wake->id);
  EXPECT_TRUE(calls().empty());
}

TEST_F(SessionTest, NothingSaidEndsTheAudioAfterEightSecondsAndDictationThreeSecondsLater) {
  load(world({json::array()}));
  start_dictation();
  advance(8s);
  EXPECT_TRUE(speech_calls("end_audio").empty()) << "exactly 8 s does not count yet";
  advance(200ms);
  EXPECT_EQ(speech_calls("end_audio").size(), 1u);
  EXPECT_EQ(speech_calls("stop").size(), 1u);
  advance(3s);
  EXPECT_EQ(calls(), std::vector<std::string>{"listening(true)"});
  advance(200ms);
  EXPECT_EQ(calls(), (std::vector<std::string>{"listening(true)", "listening(false)"}));
  EXPECT_FALSE(live());
}

TEST_F(SessionTest, AnErrorAfterTheAudioEndedFinishesAtOnce) {
  load(world({json::array({{{"after_end", 0.5}, {"error", "No speech detected"}}})}));
  start_dictation();
  advance(8200ms);
  advance(500ms);
  EXPECT_EQ(calls(), (std::vector<std::string>{"listening(true)", "listening(false)"}));
  EXPECT_FALSE(live());
}

TEST_F(SessionTest, SilenceAfterSpeechSendsTheHeldBackTextOnceAsFinal) {
  load(world({json::array({result(1, "hello")})}));
  start_dictation();
  advance(2200ms);
  EXPECT_TRUE(speech_calls("end_audio").empty()) << "1.2 s of silence is not enough";
  advance(200ms);
  EXPECT_EQ(speech_calls("end_audio").size(), 1u);
  advance(3s);
  EXPECT_EQ(calls().size(), 2u);
  advance(200ms);
  EXPECT_EQ(calls(), (std::vector<std::string>{"listening(true)", "transcript(\"hello\", false)",
                                               "transcript(\"hello\", true)", "listening(false)"}));
  advance(10s);
  EXPECT_EQ(calls().size(), 4u);
}

TEST_F(SessionTest, HowDictationEndsDecidesWhatThePageGets) {
  const std::string quoted = "say \"hi\" \\ now\nok";
  const std::string quoted_call = R"(transcript("say \"hi\" \\ now\nok", false))";
  struct Case {
    const char* name;
    json script;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"an empty final sends no transcript",
       json::array({result(1, "", true)}),
       {"listening(true)", "listening(false)"}},
      {"a final with text is never sent twice",
       json::array({result(0.5, "hi"), result(1, "hi there", true)}),
       {"listening(true)", "transcript(\"hi\", false)", "transcript(\"hi there\", true)",
        "listening(false)"}},
      {"an error sends the held-back text as final",
       json::array({result(0.5, "hi"), {{"at", 1}, {"error", "boom"}}}),
       {"listening(true)", "transcript(\"hi\", false)", "transcript(\"hi\", true)",
        "listening(false)"}},
      {"an unchanged partial is sent again, quotes, backslashes and line breaks intact",
       json::array({result(0.5, quoted), result(0.7, quoted), result(0.9, quoted, true)}),
       {"listening(true)", quoted_call, quoted_call, R"(transcript("say \"hi\" \\ now\nok", true))",
        "listening(false)"}},
  };
  for (const auto& c : cases) {
    load(world({c.script}));
    const auto before = calls().size();
    start_dictation();
    advance(12s);
    const auto all = calls();
    EXPECT_EQ(
        std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
        c.calls)
        << c.name;
    EXPECT_FALSE(live()) << c.name;
  }
}

TEST_F(SessionTest, DictationNeverListensLongerThanFortyFiveSeconds) {
  // A new word every second: silence never sets in.
  json script = json::array();
  for (int i = 1; i <= 50; ++i) script.push_back(result(i, "word " + std::to_string(i)));
  load(world({script}));
  start_dictation();
  advance(45s);
  EXPECT_TRUE(speech_calls("end_audio").empty());
  advance(200ms);
  EXPECT_EQ(speech_calls("end_audio").size(), 1u);
  advance(3200ms);
  const auto all = calls();
  EXPECT_EQ(all.back(), "listening(false)");
  EXPECT_EQ(all[all.size() - 2], "transcript(\"word 48\", true)");
}

TEST_F(SessionTest, WakeListeningIsRenewedEveryFiftySecondsWithANewNumber) {
  load(world({json::array(), json::array(), json::array()}));
  switch_wake(true);
  const auto first = live();
  ASSERT_TRUE(first && first->wake);
  const auto task = speech_calls("task").at(0);
  EXPECT_EQ(task.at("on_device"), true);
  EXPECT_EQ(task.at("locale"), "en-US");
  EXPECT_EQ(task.at("contextual_strings"), (json{"Hey Velto", "Velto"}));
  advance(50s);
  EXPECT_EQ(live()->id, first->id) << "exactly 50 s does not count yet";
  advance(200ms);
  const auto second = live();
  ASSERT_TRUE(second && second->wake);
  EXPECT_GT(second->id, first->id);
  EXPECT_EQ(tasks(), 2u);
  EXPECT_EQ(speech_calls("cancel").size(), 1u);
  EXPECT_EQ(sleepers(), 1u) << "only the new session's timer is left";
  advance(50200ms);
  EXPECT_GT(live()->id, second->id);
  EXPECT_EQ(tasks(), 3u);
  EXPECT_TRUE(calls().empty()) << "wake listening tells the page nothing";
  EXPECT_FALSE(LISTENING);
}

TEST_F(SessionTest, WakePhraseInAPartialOpensDictationAtOnce) {
  load(world({json::array({result(1, "um"), result(2, "Hey, Velto")}), json::array()}));
  framework().headless_window("main")->minimize();
  switch_wake(true);
  advance(1s);
  EXPECT_TRUE(live()->wake) << "a partial without the phrase changes nothing";
  advance(1s);
  const auto dictation = live();
  ASSERT_TRUE(dictation);
  EXPECT_FALSE(dictation->wake);
  EXPECT_EQ(calls(), (std::vector<std::string>{"wake()", "listening(true)"}));
  const auto log = framework().headless_window("main")->log();
  const std::vector<std::string> tail(log.end() - 5, log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"unminimize", "show", "focus", "eval", "eval"}));
  EXPECT_EQ(speech_calls("task").at(1).at("on_device"), false);
}

TEST_F(SessionTest, AWakeSessionThatEndsWithoutThePhraseComesBackAfter700Ms) {
  load(world({json::array({result(1, "hello there", true)}),
              json::array({{{"at", 1}, {"error", "boom"}}}), json::array()}));
  switch_wake(true);
  advance(1s);
  EXPECT_FALSE(live());
  advance(699ms);
  EXPECT_FALSE(live());
  advance(1ms);
  ASSERT_TRUE(live());
  advance(1s);  // the error ends the second session
  EXPECT_FALSE(live());
  advance(700ms);
  ASSERT_TRUE(live());
  EXPECT_EQ(tasks(), 3u);
  EXPECT_TRUE(calls().empty());
}

TEST_F(SessionTest, DictationClosesWakeListeningWhichComesBackAfterIt) {
  load(world({json::array(), json::array({result(1, "hello", true)}), json::array()}));
  switch_wake(true);
  const auto wake = live();
  start_dictation();
  const auto dictation = live();
  ASSERT_TRUE(dictation);
  EXPECT_FALSE(dictation->wake);
  EXPECT_GT(dictation->id, wake->id);
  EXPECT_EQ(speech_calls("cancel").size(), 1u);
  // The cancelled wake task's error came late and was ignored.
  EXPECT_EQ(calls(), std::vector<std::string>{"listening(true)"});
  advance(1s);
  EXPECT_EQ(calls().back(), "listening(false)");
  advance(699ms);
  EXPECT_FALSE(live());
  advance(1ms);
  ASSERT_TRUE(live());
  EXPECT_TRUE(live()->wake);
}

TEST_F(SessionTest, SwitchingWakeOffDuringDictationLeavesItRunningWithNoRestartAfter) {
  load(world({json::array(), json::array({result(2, "hello", true)}), json::array()}));
  switch_wake(true);
  start_dictation();
  const auto dictation = live();
  switch_wake(false);
  EXPECT_EQ(live()->id, dictation->id);
  EXPECT_EQ(speech_calls("cancel").size(), 1u) << "only the wake task was cancelled";
  advance(2s);
  EXPECT_EQ(calls().back(), "listening(false)");
  advance(5s);
  EXPECT_FALSE(live());
  EXPECT_EQ(tasks(), 2u);
}

TEST_F(SessionTest, ResultsForAClosedSessionAreIgnored) {
  load(world({json::array({result(0.5, "one", true)}), json::array()}));
  start_dictation();
  advance(1s);
  ASSERT_FALSE(live());
  std::uint64_t first = 0;
  on_main([&] { first = macos::NEXT_ID - 1; });
  start_dictation();
  const auto second = live();
  ASSERT_TRUE(second);
  const auto before = calls();
  on_main([&] {
    auto late = macos::dictation_result_handler(app(), first);
    late(platform::speech::RecognitionResult{{"late"}, true}, std::nullopt);
    late(std::nullopt, platform::speech::Error{"late"});
    auto late_wake = macos::wake_result_handler(app(), first);
    late_wake(platform::speech::RecognitionResult{{"hey velto"}, true}, std::nullopt);
  });
  settle();
  EXPECT_EQ(calls(), before);
  EXPECT_EQ(live()->id, second->id);
  EXPECT_TRUE(LISTENING);
}

TEST_F(SessionTest, WithoutAMicrophoneWakeListeningRetriesSilentlyUntilSwitchedOff) {
  load(world(json::array(), {{"input", {{"sample_rate", 48000}, {"channels", 0}}}}));
  switch_wake(true);
  EXPECT_TRUE(WAKE_ON);
  const auto tries = [] { return speech_calls("recognizer").size(); };
  const auto first = tries();  // the on-device check and the first try
  EXPECT_EQ(first, 2u);
  advance(700ms);
  EXPECT_EQ(tries(), first + 1);
  advance(1400ms);
  EXPECT_EQ(tries(), first + 3);
  switch_wake(false);
  advance(5s);
  EXPECT_EQ(tries(), first + 3);
  EXPECT_TRUE(speech_calls("task").empty());
  EXPECT_TRUE(speech_calls("install_tap").empty());
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(framework().dialogs_shown().empty());
}

TEST_F(SessionTest, DictationThatCannotStartTellsThePageWhy) {
  struct Case {
    std::string language;
    json speech;
    std::string call;
  };
  const Case cases[] = {
      {"xx", world(json::array()), R"(error("unsupported"))"},
      {"en-US", {{"recognizers", {{"en-US", {{"available", false}}}}}}, R"(error("unavailable"))"},
      {"en-US", world(json::array(), {{"input", {{"sample_rate", 0}, {"channels", 1}}}}),
       R"(error("mic"))"},
      {"en-US", world(json::array(), {{"input", {{"sample_rate", 16000}, {"channels", 0}}}}),
       R"(error("mic"))"},
      {"en-US", world(json::array(), {{"engine", {{"starts", false}, {"error", "no mic access"}}}}),
       R"(error("denied"))"},
      {"en-US", world(json::array(), {{"authorization", "denied"}}), R"(error("denied"))"},
      {"en-US", world(json::array(), {{"authorization", "restricted"}}), R"(error("denied"))"},
      {"en-US", world(json::array(), {{"authorization", "not_determined"}, {"answer", "denied"}}),
       R"(error("denied"))"},
  };
  for (const auto& c : cases) {
    load(c.speech);
    const auto before = calls().size();
    testing::internal::CaptureStderr();
    start(app(), c.language);
    settle();
    const auto err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(calls().size(), before + 1) << c.speech;
    EXPECT_EQ(calls().back(), c.call) << c.speech;
    EXPECT_FALSE(live());
    EXPECT_FALSE(LISTENING);
    EXPECT_TRUE(speech_calls("task").empty());
    EXPECT_TRUE(speech_calls("install_tap").size() == speech_calls("remove_tap").size());
    if (c.speech.contains("engine")) {
      EXPECT_EQ(err, "[voice] mic gagal nyala: no mic access\n");
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

TEST_F(SessionTest, APermissionGrantedAtThePromptStartsDictation) {
  load(world({json::array()}, {{"authorization", "not_determined"}}));
  start(app(), "en-US");
  settle();
  EXPECT_EQ(speech_calls("request_authorization").size(), 1u);
  EXPECT_EQ(calls(), std::vector<std::string>{"listening(true)"});
  ASSERT_TRUE(live());
}

TEST_F(SessionTest, AFailedDictationStartBringsWakeListeningBackButADenialDoesNot) {
  load(world({json::array(), json::array()}));
  switch_wake(true);
  start(app(), "xx");
  settle();
  EXPECT_EQ(calls(), std::vector<std::string>{R"(error("unsupported"))"});
  EXPECT_FALSE(live());
  advance(700ms);
  ASSERT_TRUE(live());
  EXPECT_TRUE(live()->wake);

  load(world({json::array()}, {{"authorization", "denied"}}));
  start(app(), "en-US");
  settle();
  EXPECT_EQ(calls().back(), R"(error("denied"))");
  advance(5s);
  EXPECT_FALSE(live());
}

}  // namespace
}  // namespace velto::voice
