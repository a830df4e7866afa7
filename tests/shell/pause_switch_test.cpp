// The pause switch without a tray: its flip of the paused flag and the takeover burst.
#include "shell/pause_switch.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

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

// Every toggle is one flip, however many run at once: an even number of them leaves the flag as
// it was. A toggle that read the flag and then stored its opposite lost the flips made between.
TEST_F(PauseSwitchTest, TogglesAtTheSameTimeEachFlipTheFlagOnce) {
  constexpr int kThreads = 8;
  constexpr int kToggles = 2000;  // each, even
  for (int round = 0; round < 10; ++round) {
    std::atomic<bool> go = false;
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        while (!go.load()) {
        }
        for (int i = 0; i < kToggles; ++i) toggle_pause(app);
      });
    }
    go = true;
    threads.clear();
    ASSERT_FALSE(paused()) << "round " << round;
  }
}

}  // namespace
}  // namespace velto
