// The stored wake setting at launch: the setup step restores it, and a launch that finds none
// writes none.
#include <gtest/gtest.h>

#include <fstream>

#include "running_app.hpp"
#include "sim/sim_desktop.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"
#include "voice/voice.hpp"

namespace velto {
namespace {

TEST(VoiceSetting, ALaunchRestoresWakeListeningAndALostOnDeviceRecognizerSwitchesItOff) {
  // This computer has no on-device recognizer for en-US any more.
  ASSERT_TRUE(platform::sim::load_scene(
      {{"speech", {{"recognizers", {{"en-US", {{"on_device", false}}}}}}}}));
  testing_support::TempDir data("velto-voice-setting");
  const auto file = data.path() / "voice.json";
  std::ofstream(file) << R"({"wake":true})";
  testing_support::RunningApp running;
  running.fw->set_data_dir(data.path());
  running.start();
  running.settle();
  EXPECT_FALSE(voice::WAKE_ON);
  EXPECT_EQ(testing_support::read_file(file), R"({"wake":false})");
  const auto dialogs = running.fw->dialogs_shown();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].message, voice::kWakeUnsupportedMessage);
  EXPECT_EQ(running.stop(), 0);
}

TEST(VoiceSetting, ALaunchWithoutTheFileWritesNone) {
  testing_support::TempDir data("velto-voice-setting");
  testing_support::RunningApp running;
  running.fw->set_data_dir(data.path());
  running.start();
  running.settle();
  EXPECT_FALSE(voice::WAKE_ON);
  EXPECT_FALSE(std::filesystem::exists(data.path() / "voice.json"));
  EXPECT_EQ(running.stop(), 0);
}

}  // namespace
}  // namespace velto
