#pragma once
// The user of the program's tray icon in a real system tray host on a private X server, with
// the program in the test's own process: the icon's menu is opened and its items and the
// program's dialogs are chosen with real mouse clicks, at places read on the main thread.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "desktop_driver.hpp"
#include "platform/framework.hpp"
#include "qt/qt_framework.hpp"
#include "qt/qt_tray.hpp"
#include "shell/app.hpp"

namespace velto::testing_support {

// The program's tray icon as Qt shows it; main thread only.
inline QSystemTrayIcon* tray_icon(const AppHandle& app) {
  auto* tray = dynamic_cast<platform::qt::QtTray*>(app.tray("main").get());
  return tray ? tray->icon() : nullptr;
}

inline QAction* find_action(QMenu& menu, const QString& text) {
  for (auto* action : menu.actions())
    if (action->text() == text) return action;
  return nullptr;
}

// The dialog with the title, mapped and drawn; main thread only.
inline QDialog* shown_dialog(const QString& title) {
  for (auto* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog && dialog->isVisible() && dialog->windowTitle() == title && dialog->windowHandle() &&
        dialog->windowHandle()->isExposed())
      return dialog;
  }
  return nullptr;
}

class TrayUser {
 public:
  TrayUser(AppHandle app, std::string display)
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

  // Clicks the button with the label (its shortcut's mark left out) in the dialog with the title.
  bool press(const QString& title, const QString& label) {
    const auto centre = on_main(app_, [&] {
      auto* dialog = shown_dialog(title);
      for (auto* button :
           dialog ? dialog->findChildren<QAbstractButton*>() : QList<QAbstractButton*>())
        if (button->isVisible() && QString(button->text()).remove('&') == label)
          return button->mapToGlobal(button->rect().center());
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

// Runs the program on Qt while `drive` acts on it from a thread of its own; the program's exit
// status. `ended` turns true once the program's loop has returned; whatever `drive` leaves
// undone, the program is ended then, with status 1.
inline int run_driven(const std::function<void(AppHandle)>& drive, std::atomic<bool>& ended) {
  std::thread driver;
  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    driver = std::thread([&, app] {
      drive(app);
      if (!ended) app.exit(1);
    });
  };
  const int status = run_app(platform::make_qt_framework(), options);
  ended = true;
  driver.join();
  return status;
}

}  // namespace velto::testing_support
