#pragma once
// System-wide shortcuts on X11: passive key grabs on the root window (with the Caps Lock and
// Num Lock variants), heard through Qt's native event filter.
#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>
#include <functional>
#include <vector>

#include "platform/framework.hpp"

namespace platform::qt {

class GlobalShortcuts : public QAbstractNativeEventFilter {
 public:
  GlobalShortcuts() = default;
  ~GlobalShortcuts() override;
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

  // Replaces the registered keys; main thread only. Fails when a key is unknown; then nothing
  // is registered. A combination that another program holds, or every key when there is no X11
  // display, is left out and returned; the others are registered.
  [[nodiscard]] std::expected<std::vector<LeftOutKey>, std::string> set(
      std::vector<HotKey> keys, std::function<void(const HotKey&, KeyState)> handler);

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  struct Grab {
    HotKey key;
    unsigned keycode = 0;
    unsigned modifiers = 0;
  };
  void release_all();
  [[nodiscard]] static Status grab_all_variants(xcb_connection_t* connection, xcb_window_t root,
                                                const Grab& grab);

  std::vector<Grab> grabs_;
  std::function<void(const HotKey&, KeyState)> handler_;
  bool installed_ = false;
};

}  // namespace platform::qt
