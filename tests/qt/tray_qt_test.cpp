#include <gtest/gtest.h>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

#include "config/app_context.hpp"
#include "qt/qt_framework.hpp"
#include "qt/qt_tray.hpp"
#include "qt_env.hpp"
#include "shell/app.hpp"

namespace velto {
namespace {

using platform::MenuEntry;

QAction* action(QMenu& menu, const QString& text) {
  for (auto* a : menu.actions())
    if (a->text() == text) return a;
  return nullptr;
}

TEST(QtTray, ShowsTheMenuAndReportsClicksByItemId) {
  testing_support::PrivateHome home;
  std::vector<std::string> clicked;
  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    platform::TraySpec spec;
    spec.id = "main";
    spec.icon = config::default_window_icon();
    spec.tooltip = "Velto AI";
    spec.menu = {{MenuEntry::Kind::Item, "open", "Open Velto AI", true, false, ""},
                 {MenuEntry::Kind::Separator, "", "", true, false, ""},
                 {MenuEntry::Kind::Check, "wake", "Hey Velto", true, false, ""},
                 {MenuEntry::Kind::Item, "pause", "Pause computer use", false, false,
                  "CmdOrCtrl+Shift+Escape"}};
    spec.on_menu = [&](const std::string& id) { clicked.push_back(id); };
    auto created = app.framework().create_tray(std::move(spec));
    ASSERT_TRUE(created);
    ASSERT_EQ(app.tray("main"), *created);
    auto* tray = dynamic_cast<platform::qt::QtTray*>(created->get());
    ASSERT_TRUE(tray && tray->icon());
    auto* menu = tray->icon()->contextMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().size(), 4);
    EXPECT_TRUE(menu->actions()[1]->isSeparator());
    EXPECT_FALSE(tray->icon()->icon().isNull());

    auto* tray_api = app.tray("main").get();
    EXPECT_TRUE(tray_api->set_item_text("open", "Show Velto AI"));
    EXPECT_TRUE(tray_api->set_item_checked("wake", true));
    EXPECT_TRUE(tray_api->set_item_enabled("pause", true));
    EXPECT_FALSE(tray_api->set_item_text("missing", "x"));
    auto* open = action(*menu, "Show Velto AI");
    ASSERT_TRUE(open);
    EXPECT_TRUE(action(*menu, "Hey Velto")->isChecked());
    EXPECT_TRUE(action(*menu, "Pause computer use")->isEnabled());
    // Command is the Super (Meta) key, as in the system-wide shortcut.
    EXPECT_EQ(action(*menu, "Pause computer use")->shortcut(), QKeySequence("Meta+Shift+Esc"));
    open->trigger();
    action(*menu, "Hey Velto")->trigger();

    // Every left click opens the menu, as on the menu bar: also one that follows the last
    // click quickly enough to count as a double click.
    for (const auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}) {
      SCOPED_TRACE(reason);
      tray->icon()->activated(reason);
      EXPECT_TRUE(menu->isVisible());
      menu->hide();
    }

    // The title has no place beside the icon here: it is the tooltip's first line.
    EXPECT_TRUE(tray_api->set_title("Paused"));
    EXPECT_EQ(tray->icon()->toolTip(), "Paused\nVelto AI");
    EXPECT_TRUE(tray_api->set_title(std::nullopt));
    EXPECT_EQ(tray->icon()->toolTip(), "Velto AI");
    app.exit(0);
  };
  EXPECT_EQ(run_app(platform::make_qt_framework(), options), 0);
  EXPECT_EQ(clicked, (std::vector<std::string>{"open", "wake"}));
}

}  // namespace
}  // namespace velto
