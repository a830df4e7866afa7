// The demo desktop's speech world (demo/demo-scene.json) as a user tries it on the development
// road, in any order and more than once: the voice shortcut dictates a sentence, the wake phrase
// switches on and is heard, and both keep working afterwards.
#include <algorithm>
#include <fstream>

#include "support/file_text.hpp"
#include "voice_fixture.hpp"

namespace velto::voice {
namespace {

class DemoSpeech : public VoiceTest {
 protected:
  void SetUp() override {
    VoiceTest::SetUp();
    std::ifstream scene(VELTO_DEMO_DIR "/demo-scene.json");
    const json demo = json::parse(scene, nullptr, false);
    ASSERT_TRUE(demo.contains("speech"));
    load(demo["speech"]);
  }

  // The page calls since the last time this was asked.
  std::vector<std::string> new_calls() {
    auto all = calls();
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }
  void dictate() {
    start(app(), std::nullopt);
    advance(6s);
  }

 private:
  std::size_t seen_ = 0;
};

const std::vector<std::string> kSentence = {
    "listening(true)",
    "transcript(\"Add eggs\", false)",
    "transcript(\"Add eggs to my shopping\", false)",
    "transcript(\"Add eggs to my shopping list\", false)",
    "transcript(\"Add eggs to my shopping list.\", true)",
    "listening(false)",
};
const std::vector<std::string> kRequest = {
    "transcript(\"When is my\", false)",
    "transcript(\"When is my dentist\", false)",
    "transcript(\"When is my dentist appointment\", false)",
    "transcript(\"When is my dentist appointment?\", true)",
    "listening(false)",
};

TEST_F(DemoSpeech, DictationAndTheWakePhraseWorkInAnyOrderAndAgain) {
  // The voice shortcut: the sentence arrives as partial transcripts, then as the final one.
  dictate();
  EXPECT_EQ(new_calls(), kSentence);

  // The wake phrase switched on: no dialog, and a few seconds later it is heard and the request
  // after it is dictated.
  set_wake(app(), true);
  advance(3500ms);
  EXPECT_TRUE(framework().dialogs_shown().empty());
  EXPECT_EQ(testing_support::read_file(data_dir() / "voice.json"), R"({"wake":true})");
  EXPECT_EQ(new_calls(), (std::vector<std::string>{"wake()", "listening(true)"}));
  advance(6s);
  EXPECT_EQ(new_calls(), kRequest);

  // Wake listening goes on quietly; the shortcut dictates again meanwhile.
  advance(20s);
  EXPECT_EQ(new_calls(), std::vector<std::string>{});
  ASSERT_TRUE(live());
  EXPECT_TRUE(live()->wake);
  dictate();
  EXPECT_EQ(new_calls(), kSentence);

  // Once that dictation is over, wake listening comes back and hears the phrase again.
  advance(30s);
  const auto later = new_calls();
  EXPECT_EQ(std::ranges::count(later, "wake()"), 1) << ::testing::PrintToString(later);
  EXPECT_EQ(std::ranges::count(later, "transcript(\"When is my dentist appointment?\", true)"), 1)
      << ::testing::PrintToString(later);
  set_wake(app(), false);
  advance(60s);
  EXPECT_EQ(new_calls(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velto::voice
