// The pause switch without a tray: its flip of the paused flag and the takeover burst.
#include "shell/pause_switch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

#include "computer/state.hpp"
#include "computer/takeover.hpp"
#include "device/device_state.hpp"
#include "headless/headless_framework.hpp"

namespace velto {
namespace {

class PauseSwitchTest : public ::testing::Test {
 protected:
  PauseSwitchTest() {
    app.manage(std::make_shared<device::DeviceState>());
    app.manage(std::make_shared<computer::ComputerState>());
    *computer::takeover::BURST.lock() = std::nullopt;
  }
  ~PauseSwitchTest() override { *computer::takeover::BURST.lock() = std::nullopt; }

  std::atomic<bool>& paused() { return app.state<computer::ComputerState>().paused; }

  AppHandle app{std::make_shared<platform::headless::HeadlessFramework>()};
};

TEST_F(PauseSwitchTest, ResumingEndsTheBurstAndPausingKeepsIt) {
  using computer::takeover::BURST;
  const auto now = computer::takeover::Clock::now();
  *BURST.lock() = computer::takeover::Burst{now, now};
  toggle_pause(app);
  EXPECT_TRUE(paused());
  EXPECT_TRUE(BURST.lock()->has_value());
  toggle_pause(app);
  EXPECT_FALSE(paused());
  EXPECT_FALSE(BURST.lock()->has_value());
}

// A paused flag on which a takeover pauses computer use right after the toggle has read it.
struct TakeoverAfterRead {
  std::atomic<bool>& flag;
  bool load() {
    const bool read = flag.load();
    flag.exchange(true);
    return read;
  }
  void store(bool value) { flag.store(value); }
};

// The user chose "Pause computer use" and a takeover paused it meanwhile: it stays paused, and the
// flip is no resume, so the toggle leaves the burst alone. A resume is not undone by a takeover in
// between either.
TEST_F(PauseSwitchTest, ATakeoverBetweenTheReadAndTheStoreLeavesItPaused) {
  TakeoverAfterRead flag{paused()};
  EXPECT_FALSE(flip_once(flag));
  EXPECT_TRUE(paused());
  EXPECT_TRUE(flip_once(flag));
  EXPECT_FALSE(paused());
}

}  // namespace
}  // namespace velto
