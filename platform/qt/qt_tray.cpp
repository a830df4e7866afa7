#include "qt/qt_tray.hpp"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "qt/qt_framework.hpp"

namespace platform::qt {

QIcon to_qicon(const Icon& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != std::size_t{icon.width} * icon.height * 4)
    return {};
  QImage image(icon.rgba.data(), static_cast<int>(icon.width), static_cast<int>(icon.height),
               static_cast<int>(icon.width * 4), QImage::Format_RGBA8888);
  return QIcon(QPixmap::fromImage(image.copy()));
}

namespace {

// "CmdOrCtrl+Shift+Escape" as Qt reads key sequences ("Meta+Shift+Esc"). Command is the Super
// (Meta) key here, as in the system-wide shortcuts, so the menu shows the keys that work.
QKeySequence accelerator(const std::string& text) {
  auto qt = QString::fromStdString(text);
  qt.replace("CmdOrCtrl", "Meta").replace("CommandOrControl", "Meta").replace("Cmd", "Meta");
  qt.replace("Option", "Alt").replace("Escape", "Esc");
  return QKeySequence(qt);
}

}  // namespace

QtTray::QtTray(std::weak_ptr<QtFramework> framework) : framework_(std::move(framework)) {}

QtTray::~QtTray() = default;

std::shared_ptr<QtTray> QtTray::create(TraySpec spec, const std::shared_ptr<QtFramework>& fw) {
  std::shared_ptr<QtTray> tray(new QtTray(fw));
  auto* menu = new QMenu();
  auto on_menu = std::make_shared<std::function<void(const std::string&)>>(spec.on_menu);
  for (const auto& entry : spec.menu) {
    if (entry.kind == MenuEntry::Kind::Separator) {
      menu->addSeparator();
      continue;
    }
    auto* action = menu->addAction(QString::fromStdString(entry.text));
    action->setEnabled(entry.enabled);
    if (entry.kind == MenuEntry::Kind::Check) {
      action->setCheckable(true);
      action->setChecked(entry.checked);
    }
    if (!entry.accelerator.empty()) action->setShortcut(accelerator(entry.accelerator));
    QObject::connect(action, &QAction::triggered, action, [on_menu, id = entry.id] {
      if (*on_menu) (*on_menu)(id);
    });
    tray->items_[entry.id] = action;
  }
  auto* icon = new QSystemTrayIcon(to_qicon(spec.icon));
  icon->setContextMenu(menu);
  // A left click shows the menu too, as the menu-bar icon does: every one, also a click that
  // Qt counts as the second of a double click (the icon clicked again soon after the menu
  // closed).
  QObject::connect(icon, &QSystemTrayIcon::activated, menu, [menu](auto reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
      menu->popup(QCursor::pos());
  });
  tray->icon_ = icon;
  tray->menu_ = menu;
  tray->tooltip_ = spec.tooltip;
  tray->update_tooltip();
  icon->show();
  return tray;
}

void QtTray::destroy() {
  delete icon_.data();
  delete menu_.data();
}

void QtTray::update_tooltip() {
  if (!icon_) return;
  // A Linux tray has no title beside the icon: the title is the tooltip's first line.
  auto text = tooltip_;
  if (title_ && !title_->empty()) text = text.empty() ? *title_ : *title_ + "\n" + text;
  icon_->setToolTip(QString::fromStdString(text));
}

Status QtTray::set_title(std::optional<std::string> title) {
  auto fw = framework_.lock();
  if (!fw) return std::unexpected("the application is gone");
  return fw->call_on_main([&]() -> Status {
    title_ = std::move(title);
    update_tooltip();
    return {};
  });
}

Status QtTray::set_tooltip(const std::string& tooltip) {
  auto fw = framework_.lock();
  if (!fw) return std::unexpected("the application is gone");
  return fw->call_on_main([&]() -> Status {
    tooltip_ = tooltip;
    update_tooltip();
    return {};
  });
}

Status QtTray::on_item(const std::string& item_id, const std::function<void(QAction&)>& job) {
  auto fw = framework_.lock();
  if (!fw) return std::unexpected("the application is gone");
  return fw->call_on_main([&]() -> Status {
    auto it = items_.find(item_id);
    if (it == items_.end() || !it->second) return std::unexpected("no such menu item: " + item_id);
    job(*it->second);
    return {};
  });
}

Status QtTray::set_item_text(const std::string& item_id, const std::string& text) {
  return on_item(item_id, [&](QAction& a) { a.setText(QString::fromStdString(text)); });
}

Status QtTray::set_item_enabled(const std::string& item_id, bool enabled) {
  return on_item(item_id, [&](QAction& a) { a.setEnabled(enabled); });
}

Status QtTray::set_item_checked(const std::string& item_id, bool checked) {
  return on_item(item_id, [&](QAction& a) { a.setChecked(checked); });
}

}  // namespace platform::qt
