#pragma once
// A tray icon: QSystemTrayIcon with a QMenu of plain items, check items and separators.
#include <QIcon>
#include <QPointer>
#include <QSystemTrayIcon>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/framework.hpp"

class QAction;
class QMenu;

namespace platform::qt {

class QtFramework;

class QtTray : public Tray {
 public:
  // Creates the icon and its menu; call on the main thread.
  static std::shared_ptr<QtTray> create(TraySpec spec, const std::shared_ptr<QtFramework>& fw);
  ~QtTray() override;

  // The title has no place next to a tray icon on Linux: it is kept and shown as the tooltip's
  // first line.
  [[nodiscard]] Status set_title(std::optional<std::string> title) override;
  [[nodiscard]] Status set_tooltip(const std::string& tooltip) override;
  [[nodiscard]] Status set_item_text(const std::string& item_id, const std::string& text) override;
  [[nodiscard]] Status set_item_enabled(const std::string& item_id, bool enabled) override;
  [[nodiscard]] Status set_item_checked(const std::string& item_id, bool checked) override;

  void destroy();                                  // main thread only
  QSystemTrayIcon* icon() const { return icon_; }  // main thread only

 private:
  explicit QtTray(std::weak_ptr<QtFramework> framework);
  [[nodiscard]] Status on_item(const std::string& item_id,
                               const std::function<void(QAction&)>& job);
  void update_tooltip();  // main thread only

  std::weak_ptr<QtFramework> framework_;
  QPointer<QSystemTrayIcon> icon_;
  QPointer<QMenu> menu_;
  std::map<std::string, QPointer<QAction>> items_;
  std::string tooltip_;
  std::optional<std::string> title_;
};

// The icon as a Qt icon; a null icon when the pixels do not fit the size.
QIcon to_qicon(const Icon& icon);

}  // namespace platform::qt
