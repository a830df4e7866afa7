// The program's tray icon in a real system tray host on a private X server: its menu is opened
// and its items are chosen with real mouse clicks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

#include "computer/approvals.hpp"
#include "computer/state.hpp"
#include "device/device_state.hpp"
#include "qt_env.hpp"
#include "runtime/runtime.hpp"
#include "shell/tray.hpp"
#include "tray_user.hpp"
#include "x_display.hpp"

namespace velto {
namespace {

using testing_support::eventually;
using testing_support::find_action;
using testing_support::on_main;
using testing_support::tray_icon;
using testing_support::TrayUser;

// Pairs the program in memory and brings the tray up to date, which enables the pause item.
void hold_pairing(const AppHandle& app) {
  on_main(app, [&] {
    {
      auto& device = app.state<device::DeviceState>();
      std::lock_guard lock(device.mutex);
      device.pairing = device::Pairing{"d", "a", "r"};
    }
    refresh_tray(app);
    return true;
  });
}

TEST(TrayHostQt, TheIconsMenuOpensInTheTrayHostAndItsItemsAct) {
  testing_support::PrivateHome home;
  testing_support::PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  std::atomic<bool> loop_ended{false};

  const auto drive = [&](AppHandle app) {
    TrayUser user(app, display.name());
    auto& computer = app.state<computer::ComputerState>();
    // The program started on a desktop without a tray host: the icon docks once one appears.
    testing_support::TrayHost host(display.name(), 64);
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(user.icon_docked());

    // "Open Velto AI" brings the hidden window back.
    on_main(app, [&] { return app.window("main")->hide().has_value(); });
    ASSERT_FALSE(user.window_visible());
    ASSERT_TRUE(user.open_menu());
    ASSERT_TRUE(user.choose("Open Velto AI"));
    EXPECT_TRUE(eventually([&] { return user.window_visible(); }));

    // Not paired: the pause item cannot be chosen. Paired: it pauses computer use.
    ASSERT_TRUE(user.open_menu());
    EXPECT_FALSE(user.choose("Pause computer use"));
    ASSERT_TRUE(user.close_menu());
    hold_pairing(app);
    ASSERT_TRUE(user.open_menu());
    ASSERT_TRUE(user.choose("Pause computer use"));
    EXPECT_TRUE(eventually([&] { return computer.paused.load(); }));
    const auto shown = on_main(app, [&] {
      auto* icon = tray_icon(app);
      auto* pause = find_action(*icon->contextMenu(), "Resume computer use");
      return std::pair(pause != nullptr, icon->toolTip());
    });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->first);
    EXPECT_EQ(shown->second, "Paused\nComputer use is paused. Resume from this menu.");

    // "Quit Velto AI" ends the program.
    ASSERT_TRUE(user.open_menu());
    ASSERT_TRUE(user.choose("Quit Velto AI"));
    EXPECT_TRUE(eventually([&] { return loop_ended.load(); }));
  };
  EXPECT_EQ(testing_support::run_driven(drive, loop_ended), 0);
}

// While a command waits for the user's answer in a dialog, the tray's menu still opens: the user
// can pause computer use, which leaves the command that waits to go on once answered, and quit.
TEST(TrayHostQt, TheMenuPausesAndQuitsWhileADialogWaits) {
  using namespace std::chrono_literals;
  testing_support::PrivateHome home;
  testing_support::PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  std::atomic<bool> loop_ended{false};
  std::future<computer::Result<void>> app_approval;
  std::future<computer::Result<void>> script_approval;

  const auto drive = [&](AppHandle app) {
    TrayUser user(app, display.name());
    auto& computer = app.state<computer::ComputerState>();
    testing_support::TrayHost host(display.name(), 64);
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(user.icon_docked());
    hold_pairing(app);

    // The window was closed, as it mostly is while an agent works: the dialog shows all the same.
    on_main(app, [&] { return app.window("main")->hide().has_value(); });

    // "Allow computer use?" waits: the menu opens and pauses computer use.
    app_approval = std::async(std::launch::async, [app] {
      return computer::approve(app, "Notes", "Ada", computer::Grant::UseApp);
    });
    ASSERT_TRUE(user.dialog_shown("Allow computer use?"));
    ASSERT_TRUE(user.open_menu());
    ASSERT_TRUE(user.choose("Pause computer use"));
    EXPECT_TRUE(eventually([&] { return computer.paused.load(); }));
    // The approval asked before the pause still waits, and the user's answer grants it.
    EXPECT_EQ(app_approval.wait_for(0s), std::future_status::timeout);
    ASSERT_TRUE(user.press("Allow computer use?", "Allow for now"));
    ASSERT_EQ(app_approval.wait_for(1min), std::future_status::ready);
    EXPECT_TRUE(app_approval.get().has_value());

    // "Run a script?" waits: "Quit Velto AI" ends the program at once.
    script_approval = runtime::spawn_blocking([app] {
      return computer::approve_script(app, "Ada", "a Shortcut", "Morning", "shortcut:morning");
    });
    ASSERT_TRUE(user.dialog_shown("Run a script?"));
    ASSERT_TRUE(user.open_menu());
    ASSERT_TRUE(user.choose("Quit Velto AI"));
    EXPECT_TRUE(eventually([&] { return loop_ended.load(); }));
  };

  EXPECT_EQ(testing_support::run_driven(drive, loop_ended), 0);
  // The script's dialog went with the program, unanswered: the approval is neither given nor
  // refused, so the script is not run and no refusal is reported for it.
  ASSERT_TRUE(script_approval.valid());
  EXPECT_EQ(script_approval.wait_for(1s), std::future_status::timeout);
}

}  // namespace
}  // namespace velto
