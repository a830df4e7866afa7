// The two system-wide shortcuts on a private X server, pressed on the keyboard with xdotool
// while the program runs: the pause shortcut works the pause switch only while paired, with or
// without Caps Lock and Num Lock, and the voice shortcut brings the window forward.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <thread>

#include "computer/state.hpp"
#include "computer/takeover.hpp"
#include "desktop_driver.hpp"
#include "device/device_state.hpp"
#include "qt/qt_framework.hpp"
#include "qt_env.hpp"
#include "shell/app.hpp"
#include "shell/tray.hpp"
#include "voice/voice.hpp"
#include "x_display.hpp"

namespace velto {
namespace {

using testing_support::eventually;
using testing_support::on_main;

TEST(HotKeysQt, TheKeyCombinationsPressedOnTheKeyboardPauseAndBringTheWindowForward) {
  testing_support::PrivateHome home;
  testing_support::PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  voice::LISTENING = false;
  std::thread driver;

  const auto drive = [&](AppHandle app) {
    const auto keys = [&](std::vector<std::string> names) {
      names.insert(names.begin(), "key");
      EXPECT_EQ(testing_support::xdotool(display.name(), std::move(names)), 0);
    };
    const auto window_visible = [&] {
      return on_main(app, [&] { return app.window("main")->is_visible(); }).value_or(false);
    };
    const auto hide_window = [&] {
      on_main(app, [&] { return app.window("main")->hide().has_value(); });
    };
    auto& paused = app.state<computer::ComputerState>().paused;

    // Not paired: Super+Shift+Escape does nothing. Alt+Space, pressed after it, shows the
    // window; the keys reach the program in order, so the first press was handled by then.
    hide_window();
    ASSERT_FALSE(window_visible());
    keys({"super+shift+Escape", "alt+space"});
    EXPECT_TRUE(eventually(window_visible));
    EXPECT_FALSE(paused);

    on_main(app, [&] {
      auto& device = app.state<device::DeviceState>();
      std::lock_guard lock(device.mutex);
      device.pairing = device::Pairing{"d", "a", "r"};
      return true;
    });
    // Paired: each press flips the switch, whatever the lock keys; resuming ends the burst.
    keys({"super+shift+Escape"});
    EXPECT_TRUE(eventually([&] { return paused.load(); }));
    const auto now = computer::takeover::Clock::now();
    *computer::takeover::BURST.lock() = computer::takeover::Burst{now, now};
    keys({"Caps_Lock", "super+shift+Escape", "Caps_Lock"});
    EXPECT_TRUE(eventually([&] { return !paused.load(); }));
    EXPECT_FALSE(computer::takeover::BURST.copy());
    keys({"Num_Lock", "super+shift+Escape", "Num_Lock"});
    EXPECT_TRUE(eventually([&] { return paused.load(); }));

    hide_window();
    on_main(app, [] { return !voice::LISTENING.exchange(false); });
    keys({"Caps_Lock", "Num_Lock", "alt+space", "Num_Lock", "Caps_Lock"});
    EXPECT_TRUE(eventually(window_visible));
  };

  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    driver = std::thread([&, app] {
      drive(app);
      app.exit(0);
    });
  };
  const int status = run_app(platform::make_qt_framework(), options);
  driver.join();
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace velto
