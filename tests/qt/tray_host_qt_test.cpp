// The program's tray icon in a real system tray host on a private X server: its menu is opened
// and its items are chosen with real mouse clicks.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "computer/approvals.hpp"
#include "computer/state.hpp"
#include "desktop_driver.hpp"
#include "device/device_state.hpp"
#include "qt/qt_framework.hpp"
#include "qt/qt_tray.hpp"
#include "qt_env.hpp"
#include "shell/app.hpp"
#include "shell/tray.hpp"
#include "x_display.hpp"

namespace velto {
namespace {

using testing_support::eventually;
using testing_support::on_main;
using testing_support::xdotool;

// The program's tray icon as Qt shows it; main thread only.
QSystemTrayIcon* tray_icon(const AppHandle& app) {
  auto* tray = dynamic_cast<platform::qt::QtTray*>(app.tray("main").get());
  return tray ? tray->icon() : nullptr;
}

QAction* find_action(QMenu& menu, const QString& text) {
  for (auto* action : menu.actions())
    if (action->text() == text) return action;
  return nullptr;
}

// The message box with the title, mapped and drawn; main thread only.
QMessageBox* shown_dialog(const QString& title) {
  for (auto* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box && box->isVisible() && box->windowTitle() == title && box->windowHandle() &&
        box->windowHandle()->isExposed())
      return box;
  }
  return nullptr;
}

// Pairs the program in memory and brings the tray up to date, which enables the pause item.
void hold_pairing(const AppHandle& app) {
  testing_support::on_main(app, [&] {
    {
      auto& device = app.state<device::DeviceState>();
      std::lock_guard lock(device.mutex);
      device.pairing = device::Pairing{"d", "a", "r"};
    }
    refresh_tray(app);
    return true;
  });
}

class Desktop {
 public:
  Desktop(AppHandle app, std::string display)
      : app_(std::move(app)), display_(std::move(display)) {}

  // Clicks the icon in the tray host and waits until its menu is on the screen, where a click
  // reaches it.
  bool open_menu() {
    if (!eventually([this] { return !menu_visible(); })) {
      ADD_FAILURE() << "the menu stayed open";
      return false;
    }
    // The icon's place is read before each click, since the tray host may still move it. A
    // click that comes before the host has mapped the icon never reaches it: click again.
    QPoint centre;
    const bool reached = eventually([&] {
      const int before = *activations_;
      centre = on_main(app_, [this] {
                 auto* icon = tray_icon(app_);
                 return icon ? icon->geometry().center() : QPoint();
               }).value_or(QPoint());
      if (centre.isNull()) return false;
      click(centre);
      return eventually([&] { return *activations_ > before; }, kRetryAfter);
    });
    if (!reached) {
      ADD_FAILURE() << "no click reached the icon, last at " << centre.x() << "," << centre.y();
      return false;
    }
    if (!eventually([this] { return menu_exposed(); })) {
      ADD_FAILURE() << "the icon heard the click, but its menu did not open";
      return false;
    }
    return true;
  }

  // Closes the open menu with the Escape key, pressed again if the menu had not taken the
  // keyboard yet.
  bool close_menu() {
    return eventually([this] {
      xdotool(display_, {"key", "Escape"});
      return eventually([this] { return !menu_visible(); }, kRetryAfter);
    });
  }

  // Clicks the item of the open menu that shows the text.
  bool choose(const QString& text) {
    const auto centre = on_main(app_, [this, text] {
      auto* menu = tray_icon(app_)->contextMenu();
      auto* action = find_action(*menu, text);
      return action && action->isEnabled()
                 ? menu->mapToGlobal(menu->actionGeometry(action).center())
                 : QPoint();
    });
    if (!centre || centre->isNull()) return false;
    click(*centre);
    return true;
  }

  // Waits until the icon sits in the tray host, then counts the clicks that reach it.
  bool icon_docked() {
    const bool docked = eventually([this] {
      return on_main(app_,
                     [this] {
                       auto* icon = tray_icon(app_);
                       return icon && icon->isSystemTrayAvailable() && icon->geometry().isValid() &&
                              !icon->geometry().isEmpty();
                     })
          .value_or(false);
    });
    return docked && on_main(app_, [this] {
                       QObject::connect(tray_icon(app_), &QSystemTrayIcon::activated,
                                        [count = activations_] { ++*count; });
                       return true;
                     }).value_or(false);
  }

  bool menu_visible() {
    return on_main(app_,
                   [this] {
                     auto* icon = tray_icon(app_);
                     return icon && icon->contextMenu()->isVisible();
                   })
        .value_or(false);
  }

  // The menu's window is mapped and drawn, not only shown as far as Qt goes.
  bool menu_exposed() {
    return on_main(app_,
                   [this] {
                     auto* icon = tray_icon(app_);
                     auto* window = icon ? icon->contextMenu()->windowHandle() : nullptr;
                     return icon && icon->contextMenu()->isVisible() && window &&
                            window->isExposed();
                   })
        .value_or(false);
  }

  // Waits until a dialog with the title is on the screen.
  bool dialog_shown(const QString& title) {
    return eventually([&] {
      return on_main(app_, [&] { return shown_dialog(title) != nullptr; }).value_or(false);
    });
  }

  // Clicks the button with the label in the dialog with the title.
  bool press(const QString& title, const QString& label) {
    const auto centre = on_main(app_, [&] {
      auto* box = shown_dialog(title);
      for (auto* button : box ? box->buttons() : QList<QAbstractButton*>())
        if (button->text() == label) return button->mapToGlobal(button->rect().center());
      return QPoint();
    });
    if (!centre || centre->isNull()) return false;
    click(*centre);
    return true;
  }

  bool window_visible() {
    return on_main(app_, [this] { return app_.window("main")->is_visible(); }).value_or(false);
  }

 private:
  // One xdotool run moves the pointer and then clicks, in that order on one connection. No
  // --sync: it waits 15 seconds when the pointer is at the place already.
  void click(QPoint at) {
    xdotool(display_, {"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
  }

  static constexpr std::chrono::seconds kRetryAfter{5};

  AppHandle app_;
  std::string display_;
  std::shared_ptr<std::atomic<int>> activations_ = std::make_shared<std::atomic<int>>(0);
};

TEST(TrayHostQt, TheIconsMenuOpensInTheTrayHostAndItsItemsAct) {
  testing_support::PrivateHome home;
  testing_support::PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  std::atomic<bool> loop_ended{false};
  std::thread driver;

  const auto drive = [&](AppHandle app) {
    Desktop desktop(app, display.name());
    auto& computer = app.state<computer::ComputerState>();
    // The program started on a desktop without a tray host: the icon docks once one appears.
    testing_support::TrayHost host(display.name(), 64);
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(desktop.icon_docked());

    // "Open Velto AI" brings the hidden window back.
    on_main(app, [&] { return app.window("main")->hide().has_value(); });
    ASSERT_FALSE(desktop.window_visible());
    ASSERT_TRUE(desktop.open_menu());
    ASSERT_TRUE(desktop.choose("Open Velto AI"));
    EXPECT_TRUE(eventually([&] { return desktop.window_visible(); }));

    // Not paired: the pause item cannot be chosen. Paired: it pauses computer use.
    ASSERT_TRUE(desktop.open_menu());
    EXPECT_FALSE(desktop.choose("Pause computer use"));
    ASSERT_TRUE(desktop.close_menu());
    hold_pairing(app);
    ASSERT_TRUE(desktop.open_menu());
    ASSERT_TRUE(desktop.choose("Pause computer use"));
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
    ASSERT_TRUE(desktop.open_menu());
    ASSERT_TRUE(desktop.choose("Quit Velto AI"));
    EXPECT_TRUE(eventually([&] { return loop_ended.load(); }));
  };

  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    driver = std::thread([&, app] {
      drive(app);
      // Whatever failed above, the program must end.
      if (!loop_ended) app.exit(1);
    });
  };
  const int status = run_app(platform::make_qt_framework(), options);
  loop_ended = true;
  driver.join();
  EXPECT_EQ(status, 0);
}

// While a command waits for the user's answer in a dialog, the tray's menu still opens: the user
// can pause computer use, which leaves the command that waits to go on once answered, and quit.
TEST(TrayHostQt, TheMenuPausesAndQuitsWhileADialogWaits) {
  using namespace std::chrono_literals;
  testing_support::PrivateHome home;
  testing_support::PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  std::atomic<bool> loop_ended{false};
  std::thread driver;
  std::future<computer::Result<void>> app_approval;
  std::future<computer::Result<void>> script_approval;

  const auto drive = [&](AppHandle app) {
    Desktop desktop(app, display.name());
    auto& computer = app.state<computer::ComputerState>();
    testing_support::TrayHost host(display.name(), 64);
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(desktop.icon_docked());
    hold_pairing(app);

    // The window was closed, as it mostly is while an agent works: the dialog shows all the same.
    on_main(app, [&] { return app.window("main")->hide().has_value(); });

    // "Allow computer use?" waits: the menu opens and pauses computer use.
    app_approval =
        std::async(std::launch::async, [app] { return computer::approve(app, "Notes", "Ada"); });
    ASSERT_TRUE(desktop.dialog_shown("Allow computer use?"));
    ASSERT_TRUE(desktop.open_menu());
    ASSERT_TRUE(desktop.choose("Pause computer use"));
    EXPECT_TRUE(eventually([&] { return computer.paused.load(); }));
    // The approval asked before the pause still waits, and the user's answer grants it.
    EXPECT_EQ(app_approval.wait_for(0s), std::future_status::timeout);
    ASSERT_TRUE(desktop.press("Allow computer use?", "Allow for now"));
    ASSERT_EQ(app_approval.wait_for(1min), std::future_status::ready);
    EXPECT_TRUE(app_approval.get().has_value());

    // "Run a script?" waits: "Quit Velto AI" ends the program at once.
    script_approval = std::async(std::launch::async, [app] {
      return computer::approve_script(app, "Ada", "a Shortcut", "Morning", "shortcut:morning");
    });
    ASSERT_TRUE(desktop.dialog_shown("Run a script?"));
    ASSERT_TRUE(desktop.open_menu());
    ASSERT_TRUE(desktop.choose("Quit Velto AI"));
    EXPECT_TRUE(eventually([&] { return loop_ended.load(); }));
  };

  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    driver = std::thread([&, app] {
      drive(app);
      // Whatever failed above, the program must end.
      if (!loop_ended) app.exit(1);
    });
  };
  const int status = run_app(platform::make_qt_framework(), options);
  loop_ended = true;
  driver.join();
  EXPECT_EQ(status, 0);
  // The script's dialog went with the program, unanswered: the script is not run.
  ASSERT_TRUE(script_approval.valid());
  const auto script = script_approval.get();
  ASSERT_FALSE(script);
  EXPECT_EQ(script.error().code, "DENIED");
}

}  // namespace
}  // namespace velto
