// The tray, the pause switch and the two system-wide shortcuts, on the whole program running on
// the headless framework.
#include "shell/tray.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>

#include "computer/state.hpp"
#include "computer/takeover.hpp"
#include "config/app_context.hpp"
#include "device/device_seam.hpp"
#include "device/device_state.hpp"
#include "device/pairing_store.hpp"
#include "running_app.hpp"
#include "shell/hot_keys.hpp"
#include "shell/login.hpp"
#include "shell/pause_switch.hpp"
#include "shell_fixture.hpp"
#include "support/env_guard.hpp"
#include "support/eventually.hpp"
#include "util/url.hpp"
#include "voice/voice.hpp"

namespace velto {
namespace {

using platform::KeyState;
using platform::MenuEntry;
using testing_support::RunningApp;
using Kind = MenuEntry::Kind;

class TrayTest : public ::testing::Test {
 protected:
  TrayTest() {
    // A disconnect started from the menu talks to nobody: the port is closed.
    ::setenv("VELTO_API_BASE", "https://127.0.0.1:1/api/v1", 1);
    voice::LISTENING = false;
    voice::WAKE_ON = false;
    *computer::takeover::BURST.lock() = std::nullopt;
    running.start();
    tray = running.fw->headless_tray("main");
  }
  ~TrayTest() override {
    voice::LISTENING = false;
    voice::WAKE_ON = false;
  }

  const AppHandle& app() { return *running.app; }
  bool paused() { return app().state<computer::ComputerState>().paused; }
  std::string text(const std::string& id) { return tray->item(id).value_or(MenuEntry{}).text; }
  bool enabled(const std::string& id) { return tray->item(id).value_or(MenuEntry{}).enabled; }
  // Holds a pairing or none, as the Device link would, without refreshing the tray.
  void hold_pairing(bool paired) {
    auto& device = app().state<device::DeviceState>();
    std::lock_guard lock(device.mutex);
    device.pairing =
        paired ? std::optional<device::Pairing>(device::Pairing{"d", "a", "r"}) : std::nullopt;
  }
  void pair() {
    hold_pairing(true);
    on_main([&] { refresh_tray(app()); });
  }
  // Runs the job on the main thread, as the framework runs tray and shortcut callbacks.
  void on_main(std::function<void()> job) { running.fw->run_and_wait(std::move(job)); }
  void click(const std::string& id) {
    on_main([&] { tray->click(id); });
  }
  void press(const platform::HotKey& key, KeyState state = KeyState::Pressed) {
    running.fw->press_shortcut(key, state);
    running.settle();
  }

  testing_support::EnvGuard api_base{"VELTO_API_BASE"};
  std::shared_ptr<testing_support::CountingFramework> fw =
      std::make_shared<testing_support::CountingFramework>();
  RunningApp running{fw};
  std::shared_ptr<platform::headless::HeadlessTray> tray;
};

TEST_F(TrayTest, IsBuiltWithItsMenuAndTheTwoShortcutsInOrder) {
  ASSERT_TRUE(tray);
  const std::vector<MenuEntry> expected{
      {Kind::Item, "open", "Open Velto AI", true, false, ""},
      {Kind::Separator, "", "", true, false, ""},
      {Kind::Item, "connect", "Connect this computer\u2026", true, false, ""},
      {Kind::Item, "pause", "Pause computer use", false, false, "CmdOrCtrl+Shift+Escape"},
      {Kind::Separator, "", "", true, false, ""},
      {Kind::Check, "wake", "Listen for \u201CHey Velto\u201D", true, false, ""},
      {Kind::Separator, "", "", true, false, ""},
      {Kind::Item, "quit", "Quit Velto AI", true, false, ""},
  };
  const auto menu = tray->menu();
  ASSERT_EQ(menu.size(), expected.size());
  for (std::size_t i = 0; i < menu.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(menu[i].kind, expected[i].kind);
    EXPECT_EQ(menu[i].id, expected[i].id);
    EXPECT_EQ(menu[i].text, expected[i].text);
    EXPECT_EQ(menu[i].enabled, expected[i].enabled);
    EXPECT_EQ(menu[i].checked, expected[i].checked);
    EXPECT_EQ(menu[i].accelerator, expected[i].accelerator);
  }
  EXPECT_EQ(tray->icon().rgba, config::default_window_icon().rgba);
  EXPECT_EQ(tray->tooltip(), "Velto AI");
  EXPECT_EQ(tray->title(), std::nullopt);
  EXPECT_EQ(app().state_order().back(), std::type_index(typeid(TrayItems)));
  EXPECT_EQ(running.fw->registered_shortcuts(),
            (std::vector<platform::HotKey>{{platform::kCommand | platform::kShift, "Escape"},
                                           {platform::kOption, "Space"}}));
}

TEST_F(TrayTest, ThePauseSwitchActsOnlyWhilePairedFromTheMenuAndTheShortcut) {
  EXPECT_EQ(text("connect"), "Connect this computer\u2026");
  EXPECT_FALSE(enabled("pause"));
  press(kPauseShortcut);
  EXPECT_FALSE(paused());

  pair();
  EXPECT_EQ(text("connect"), "Disconnect this computer");
  EXPECT_TRUE(enabled("pause"));
  EXPECT_EQ(text("pause"), "Pause computer use");

  click("pause");
  EXPECT_TRUE(paused());
  EXPECT_EQ(text("pause"), "Resume computer use");
  EXPECT_EQ(tray->title(), "Paused");
  EXPECT_EQ(tray->tooltip(), "Computer use is paused. Resume from this menu.");
  click("pause");
  EXPECT_FALSE(paused());
  EXPECT_EQ(text("pause"), "Pause computer use");
  EXPECT_EQ(tray->title(), std::nullopt);
  EXPECT_EQ(tray->tooltip(), "Velto AI");

  // The shortcut acts on a press; its release does nothing.
  press(kPauseShortcut);
  EXPECT_TRUE(paused());
  EXPECT_EQ(text("pause"), "Resume computer use");
  press(kPauseShortcut, KeyState::Released);
  EXPECT_TRUE(paused());
  press(kPauseShortcut);
  EXPECT_FALSE(paused());
}

TEST_F(TrayTest, ResumingClearsTheTakeoverBurstAndPausingKeepsIt) {
  pair();
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"tray", [&] { click("pause"); }}, {"shortcut", [&] { press(kPauseShortcut); }}};
  for (const auto& [name, toggle] : ways) {
    SCOPED_TRACE(name);
    const auto now = computer::takeover::Clock::now();
    *computer::takeover::BURST.lock() = computer::takeover::Burst{now, now};
    toggle();
    ASSERT_TRUE(paused());
    EXPECT_TRUE(computer::takeover::BURST.copy());
    toggle();
    ASSERT_FALSE(paused());
    EXPECT_FALSE(computer::takeover::BURST.copy());
  }
}

TEST_F(TrayTest, BusyWinsOverPausedAndSettersFromATaskRunOnTheMainThread) {
  struct Case {
    bool paused;
    bool busy;
    std::optional<std::string> title;
    std::string tooltip;
  };
  const Case cases[] = {
      {false, true, "\u25CF AI working", "Velto AI is using this computer"},
      {true, true, "\u25CF AI working", "Velto AI is using this computer"},
      {true, false, "Paused", "Computer use is paused. Resume from this menu."},
      {false, false, std::nullopt, "Velto AI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.paused ? "paused" : "running") + (c.busy ? ", busy" : ""));
    app().state<computer::ComputerState>().paused = c.paused;
    // The Device link calls set_busy from its task: the call returns once it is done.
    std::thread task([&] { set_busy(app(), c.busy); });
    task.join();
    EXPECT_EQ(tray->title(), c.title);
    EXPECT_EQ(tray->tooltip(), c.tooltip);
  }
  // Every refresh ends in the resting form.
  app().state<computer::ComputerState>().paused = true;
  std::thread([&] {
    set_busy(app(), true);
    refresh_tray(app());
  }).join();
  EXPECT_EQ(tray->title(), "Paused");
  EXPECT_EQ(tray->calls_off_loop(), 0);
}

TEST_F(TrayTest, AFailingSetterIsDroppedAndTheOthersAreStillMade) {
  tray->fail_item("connect");
  voice::WAKE_ON = true;
  app().state<computer::ComputerState>().paused = true;
  pair();
  EXPECT_EQ(text("connect"), "Connect this computer\u2026");
  EXPECT_TRUE(enabled("pause"));
  EXPECT_EQ(text("pause"), "Resume computer use");
  EXPECT_TRUE(tray->item("wake")->checked);
  EXPECT_EQ(tray->title(), "Paused");
}

TEST_F(TrayTest, TheVoiceShortcutShowsTheWindowAndStartsDictationOrPostsTheStop) {
  const auto main = running.fw->headless_window("main");
  ASSERT_TRUE(main);
  on_main([&] {
    (void)main->hide();
    main->minimize();
  });
  const auto before = main->log().size();

  // Releasing the keys does nothing.
  press(kVoiceShortcut, KeyState::Released);
  EXPECT_EQ(main->log().size(), before);
  EXPECT_FALSE(main->is_visible());

  // No dictation runs: the window comes forward, then dictation starts.
  press(kVoiceShortcut);
  auto log = main->log();
  ASSERT_GE(log.size(), before + 3);
  EXPECT_EQ((std::vector<std::string>(log.begin() + before, log.begin() + before + 3)),
            (std::vector<std::string>{"unminimize", "show", "focus"}));
  EXPECT_FALSE(main->is_minimized());

  // Dictation runs: the stop is posted to the main thread and the window is left alone.
  voice::LISTENING = true;
  on_main([&] { (void)main->hide(); });
  const auto hidden = main->log().size();
  const int posts = fw->posted;
  press(kVoiceShortcut);  // the press, the posted stop, and the settle
  EXPECT_EQ(fw->posted - posts, 3);
  EXPECT_EQ(main->log().size(), hidden);
  EXPECT_FALSE(main->is_visible());
}

TEST_F(TrayTest, TheWakeItemSwitchesToTheOppositeOfTheSettingAndItsMarkFollowsIt) {
  // Each case in one main-thread job, so that no wake step queued earlier runs in between.
  for (const bool on : {false, true}) {
    on_main([&] {
      voice::WAKE_ON = on;
      tray->click("wake");
      // The new setting is stored at once.
      EXPECT_EQ(voice::WAKE_ON, !on);
    });
    on_main([&] {
      voice::WAKE_ON = on;
      refresh_tray(app());
      EXPECT_EQ(tray->item("wake")->checked, on);
    });
  }
}

TEST_F(TrayTest, ConnectActsOnThePairingAtTheMomentOfTheClick) {
  // The disconnect below removes this test's own keychain items, never the program's.
  app().manage(std::make_shared<device::DeviceSeam>(
      device::DeviceSeam{.keychain_service = "velto.tray-test." + std::to_string(::getpid())}));

  // Shows "Disconnect…" but the pairing is gone: a pairing sign-in begins.
  pair();
  hold_pairing(false);
  click("connect");
  const auto urls = running.fw->opened_urls();
  ASSERT_EQ(urls.size(), 1u);
  const auto url = util::parse_url(urls[0]);
  ASSERT_TRUE(url);
  EXPECT_TRUE(urls[0].starts_with(std::string(VELTO_WEB_ORIGIN) + "/native-auth?"));
  const auto state = util::first_query_value(*url, "state");
  ASSERT_TRUE(state);
  const auto pending = app().state<PendingLogin>().take_matching(*state);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->purpose, LoginPurpose::Pair);

  // Shows "Connect…" but a pairing is held: it disconnects, and no sign-in begins.
  on_main([&] { refresh_tray(app()); });
  EXPECT_EQ(text("connect"), "Connect this computer\u2026");
  hold_pairing(true);
  click("connect");
  EXPECT_TRUE(testing_support::eventually([&] { return !device::is_paired(app()); }));
  EXPECT_EQ(running.fw->opened_urls().size(), 1u);
}

TEST_F(TrayTest, QuitEndsTheProgramWithStatusZeroWhileACommandRuns) {
  auto busy = std::make_shared<std::promise<void>>();
  auto finish = std::make_shared<std::promise<void>>();
  auto ended = std::make_shared<std::promise<void>>();
  auto busy_now = busy->get_future();
  auto task_ended = ended->get_future();
  // A command in progress: its task holds the tray busy and waits.
  std::thread([busy, let_finish = finish->get_future(), ended, app = app()] {
    set_busy(app, true);
    busy->set_value();
    let_finish.wait();
    // The loop is gone: the setter fails and is dropped.
    set_busy(app, false);
    ended->set_value();
  }).detach();
  busy_now.wait();
  EXPECT_EQ(tray->title(), "\u25CF AI working");
  click("quit");
  EXPECT_EQ(running.join(), 0);
  finish->set_value();
  task_ended.wait();
  EXPECT_EQ(tray->title(), "\u25CF AI working");
}

TEST(TrayBeforeItIsBuilt, RefreshAndBusyDoNothing) {
  auto fw = std::make_shared<platform::headless::HeadlessFramework>();
  AppHandle app(fw);
  app.manage(std::make_shared<device::DeviceState>());
  app.manage(std::make_shared<computer::ComputerState>());
  refresh_tray(app);
  set_busy(app, true);
  toggle_pause(app);
  EXPECT_TRUE(app.state<computer::ComputerState>().paused);
  EXPECT_FALSE(app.try_state<TrayItems>());
  EXPECT_FALSE(fw->headless_tray("main"));
}

}  // namespace
}  // namespace velto
