// Voice on the development road: the real program against the development service and the demo
// desktop, on a desktop of the test's own. The voice shortcut (Alt+Space) dictates the demo's
// sentence onto the web app's page, and the tray's wake-phrase item switches listening on, after
// which the demo desktop says the phrase and a request that the page shows. The page's voice
// calls are read from its console, which the program prints when its logging rules allow.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop_session.hpp"
#include "devservice_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velto::devservice {
namespace {

using testing_support::eventually;
using testing_support::read_file;
using Rgb = testing_support::TrayDesktop::Rgb;

// "Listen for “Hey Velto”" in the tray's menu while the computer is not connected (the
// disabled pause item is passed over by the keyboard).
constexpr int kWakeItem = 3;

class DemoVoice : public DevServiceTest {
 protected:
  void SetUp() override {}  // the service starts once the keyring is in place

  std::vector<std::string> program_env() const {
    std::vector<std::string> env = keyring->env();
    env.insert(env.end(), {
                              "HOME=" + home().string(),
                              "XDG_RUNTIME_DIR=" + (root.path() / "runtime").string(),
                              "DISPLAY=" + desktop->display(),
                              "QT_LOGGING_RULES=js=true",
                          });
    std::ranges::move(program_settings(), std::back_inserter(env));
    return env;
  }
  std::filesystem::path home() const { return root.path() / "home"; }
  std::filesystem::path voice_file() const {
    return home() / ".local/share" / VELTO_IDENTIFIER / "voice.json";
  }

  // The page's voice calls so far, oldest first, e.g. `transcript("Add eggs", false)`.
  std::vector<std::string> voice_calls() const {
    constexpr std::string_view kMark = "voice ";
    std::vector<std::string> calls;
    for (const auto& line : testing_support::lines_of(root.path() / "err")) {
      if (const auto at = line.find(kMark); line.starts_with("js:") && at != std::string::npos)
        calls.push_back(line.substr(at + kMark.size()));
    }
    return calls;
  }
  bool page_has(const std::string& call) const {
    return std::ranges::count(voice_calls(), call) > 0;
  }

  testing_support::TempDir root{"velto-demo-voice", "/tmp"};
  std::unique_ptr<testing_support::PrivateKeyring> keyring;
  std::unique_ptr<testing_support::TrayDesktop> desktop;
};

TEST_F(DemoVoice, TheShortcutAndTheWakePhraseShowTranscriptsOnThePage) {
  keyring = std::make_unique<testing_support::PrivateKeyring>(root.path() / "session");
  ASSERT_TRUE(keyring->ready());
  desktop = std::make_unique<testing_support::TrayDesktop>(root.path() / "trayer.log");
  ASSERT_TRUE(desktop->started()) << "Xvfb or trayer did not start";
  start({});
  std::filesystem::create_directories(root.path() / "runtime");
  std::filesystem::permissions(root.path() / "runtime", std::filesystem::perms::owner_all);
  std::filesystem::create_directories(home());

  testing_support::RunningChild program(
      {VELTO_DESKTOP}, program_env(),
      {.cwd = {}, .in = {}, .out = root.path() / "out", .err = root.path() / "err"});
  ASSERT_TRUE(program.started());
  const auto diagnose = [&] { return "program:\n" + read_file(root.path() / "err"); };

  // The page shows (its "Sign in" link, #3f3f46, at the window's top left).
  ASSERT_TRUE(eventually([&] {
    return desktop
        ->find_box(
            {0, 0, 400, 300},
            [](Rgb c) {
              return c == Rgb{63, 63, 70};
            },
            30)
        .has_value();
  })) << diagnose();

  // Alt+Space: dictation starts and the sentence reaches the page, partial transcripts first.
  // The shortcut is taken a moment after start, so it is pressed until dictation started.
  ASSERT_TRUE(eventually([&] {
    testing_support::xdotool(desktop->display(), {"key", "alt+space"});
    return eventually([&] { return page_has("listening(true)"); }, 5s);
  })) << diagnose();
  ASSERT_TRUE(eventually([&] { return page_has("listening(false)"); })) << diagnose();
  EXPECT_THAT(voice_calls(),
              ::testing::ElementsAre("listening(true)", R"(transcript("Add eggs", false))",
                                     R"(transcript("Add eggs to my shopping", false))",
                                     R"(transcript("Add eggs to my shopping list", false))",
                                     R"(transcript("Add eggs to my shopping list.", true))",
                                     "listening(false)"));

  // The tray's wake-phrase item: no "can't listen" refusal (which would store false), and the
  // demo desktop's "Hey Velto" brings the request onto the page.
  ASSERT_TRUE(eventually([&] {
    desktop->choose_tray_item(kWakeItem);
    return eventually([&] { return std::filesystem::exists(voice_file()); }, 5s);
  })) << diagnose();
  ASSERT_TRUE(eventually([&] {
    return std::ranges::count(voice_calls(), "listening(false)") == 2;
  })) << diagnose();
  EXPECT_EQ(read_file(voice_file()), R"({"wake":true})");
  const auto calls = voice_calls();
  ASSERT_EQ(calls.size(), 13u) << ::testing::PrintToString(calls);
  EXPECT_THAT(std::vector(calls.begin() + 6, calls.end()),
              ::testing::ElementsAre(
                  "wake()", "listening(true)", R"(transcript("When is my", false))",
                  R"(transcript("When is my dentist", false))",
                  R"(transcript("When is my dentist appointment", false))",
                  R"(transcript("When is my dentist appointment?", true))", "listening(false)"));
  program.stop();
}

}  // namespace
}  // namespace velto::devservice
