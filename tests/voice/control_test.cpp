// Voice control: the dictation language, the page calls, the stored wake setting and the wake
// step with its dialog.
#include <fstream>

#include "support/file_text.hpp"
#include "support/stored_file_cases.hpp"
#include "voice_fixture.hpp"

namespace velto::voice {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;

std::string last_lang() {
  std::lock_guard lock(LAST_LANG.mutex);
  return LAST_LANG.language;
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST_F(VoiceTest, ChoosesTheDictationLanguageAndRemembersTheLastValidOne) {
  // No recognizer at all: each start ends at once as unsupported, after naming its locale.
  load(json::object());
  struct Step {
    std::optional<std::string> given;
    std::string used;
    std::string remembered;
  };
  const Step steps[] = {
      {std::nullopt, "en-US", ""},
      {"", "en-US", ""},
      {"pt-BR", "pt-BR", "pt-BR"},
      {std::nullopt, "pt-BR", "pt-BR"},
      {"", "pt-BR", "pt-BR"},
      {"abcdefghijklmnopq", "pt-BR", "pt-BR"},  // 17 characters
      {"pt BR", "pt-BR", "pt-BR"},
      {"de.DE", "pt-BR", "pt-BR"},
      {"portugu\xC3\xAAs", "pt-BR", "pt-BR"},
      {"zh_Hans", "zh_Hans", "zh_Hans"},
      {"abcdefghijklmnop", "abcdefghijklmnop", "abcdefghijklmnop"},  // 16 characters
  };
  for (const auto& step : steps) {
    platform::sim::clear_speech_log();
    start(app(), step.given);
    settle();
    const auto recognizers = speech_calls("recognizer");
    ASSERT_EQ(recognizers.size(), 1u) << step.given.value_or("(none)");
    EXPECT_EQ(recognizers[0].at("locale"), step.used) << step.given.value_or("(none)");
    EXPECT_EQ(last_lang(), step.remembered) << step.given.value_or("(none)");
  }
}

TEST_F(VoiceTest, PageCallsCarryTextAsJsonStringLiterals) {
  emit_transcript(app(), "say \"hi\" \\ now\nnext\ttab\x01 caf\xC3\xA9 \xF0\x9F\x8E\xA4", true);
  emit_transcript(app(), "", false);
  emit_error(app(), "mic");
  set_listening(app(), true);
  EXPECT_TRUE(LISTENING);
  set_listening(app(), false);
  EXPECT_FALSE(LISTENING);
  emit(app(), "wake()");
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "transcript(\"say \\\"hi\\\" \\\\ now\\nnext\\ttab\\u0001 caf\xC3\xA9 "
                         "\xF0\x9F\x8E\xA4\", true)",
                         "transcript(\"\", false)",
                         "error(\"mic\")",
                         "listening(true)",
                         "listening(false)",
                         "wake()",
                     }));
}

TEST_F(VoiceTest, WithoutAMainWindowNothingIsSent) {
  auto other = std::make_shared<platform::headless::HeadlessFramework>();
  const AppHandle lonely(other);
  emit_error(lonely, "denied");
  set_listening(lonely, true);
  EXPECT_TRUE(LISTENING);
  EXPECT_TRUE(calls().empty());
}

TEST_F(VoiceTest, OnlyAStoredTrueSwitchesWakeListeningBackOn) {
  const std::string untouched[] = {
      R"({"wake":"true"})", R"({"wake":1})",    R"([true])", R"({"wake":tru)",
      R"({"wake":false})",  R"({"Wake":true})", "",
  };
  const auto file = data_dir() / "voice.json";
  for (const auto& text : untouched) {
    write(file, text);
    restore(app());
    settle();
    EXPECT_FALSE(WAKE_ON) << text;
    EXPECT_EQ(read_file(file), text);
    EXPECT_TRUE(speech_calls("task").empty()) << text;
  }
  fs::remove(file);
  restore(app());
  settle();
  EXPECT_FALSE(WAKE_ON);
  EXPECT_FALSE(fs::exists(file)) << "a missing file is not created at launch";

  // The setting on: wake listening starts and the file is written again, with nothing else.
  write(file, R"({ "wake": true, "other": 1 })");
  restore(app());
  settle();
  EXPECT_TRUE(WAKE_ON);
  EXPECT_EQ(read_file(file), R"({"wake":true})");
  ASSERT_TRUE(live());
  EXPECT_TRUE(live()->wake);
  EXPECT_TRUE(framework().dialogs_shown().empty());
}

TEST_F(VoiceTest, WhatIsNotASmallRegularFileLeavesWakeListeningOffAndIsLeftAsItIs) {
  const std::string valid = R"({"wake":true})";
  const auto file = data_dir() / "voice.json";
  for (const auto& c : testing_support::unreadable_stored_files(valid)) {
    c.make(file);
    const auto before = testing_support::shape_of(file);
    EXPECT_TRUE(testing_support::returns_without_waiting(file, [this] { restore(app()); }))
        << c.name;
    settle();
    EXPECT_FALSE(WAKE_ON) << c.name;
    EXPECT_TRUE(speech_calls("task").empty()) << c.name;
    EXPECT_EQ(testing_support::shape_of(file), before) << c.name;
    fs::remove_all(file);
  }
  write(file, testing_support::largest_stored_file(valid));
  restore(app());
  settle();
  EXPECT_TRUE(WAKE_ON);
  EXPECT_EQ(read_file(file), valid);
}

TEST_F(VoiceTest, WakeListeningThatCannotRunOnDeviceIsRefusedWithADialog) {
  const json worlds[] = {
      {{"recognizers", {{"en-US", {{"on_device", false}}}}}},
      {{"recognizers", {{"pt-BR", json::object()}}}},
  };
  for (const auto& world : worlds) {
    load(world);
    on_main([this] {
      set_wake(app(), true);
      EXPECT_TRUE(WAKE_ON) << "the tray sees the new setting at once";
    });
    settle();
    EXPECT_FALSE(WAKE_ON) << world;
    EXPECT_EQ(read_file(data_dir() / "voice.json"), R"({"wake":false})");
    EXPECT_FALSE(live());
    EXPECT_TRUE(speech_calls("task").empty());
  }
  const auto dialogs = framework().dialogs_shown();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].title, "Velto AI");
  EXPECT_EQ(dialogs[0].message,
            "This computer can't listen for \"Hey Velto\" on-device. Use Option-Space or the "
            "microphone button instead.");
  EXPECT_EQ(dialogs[0].message.size(), 104u);
  EXPECT_EQ(dialogs[0].kind, platform::DialogKind::Info);
  EXPECT_TRUE(dialogs[0].buttons.empty());
  EXPECT_TRUE(calls().empty());
}

TEST_F(VoiceTest, TwoQuickTogglesEndOffWithNoSessionAndFalseOnDisk) {
  const auto nested = data_dir() / "not" / "there";
  framework().set_data_dir(nested);
  // Two clicks before the first step runs: by then the setting is off, no session opens.
  on_main([this] {
    set_wake(app(), true);
    set_wake(app(), false);
  });
  settle();
  EXPECT_FALSE(WAKE_ON);
  EXPECT_FALSE(live());
  EXPECT_EQ(read_file(nested / "voice.json"), R"({"wake":false})");
  EXPECT_TRUE(speech_calls("task").empty());

  // The second click after the first step ran: the session it opened is closed again.
  set_wake(app(), true);
  settle();
  set_wake(app(), false);
  settle();
  EXPECT_FALSE(WAKE_ON);
  EXPECT_FALSE(live());
  EXPECT_EQ(read_file(nested / "voice.json"), R"({"wake":false})");
  EXPECT_EQ(speech_calls("task").size(), 1u);
  EXPECT_EQ(speech_calls("cancel").size(), 1u);
  advance(5s);
  EXPECT_FALSE(live());
}

}  // namespace
}  // namespace velto::voice
