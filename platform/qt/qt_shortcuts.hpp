#pragma once
// System-wide shortcuts on X11: passive key grabs on the root window (with the Caps Lock and
// Num Lock variants), heard through Qt's native event filter.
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

  // Replaces the registered keys; main thread only. Fails when a key is unknown or another
  // program holds it; then nothing stays registered.
  [[nodiscard]] Status set(std::vector<HotKey> keys,
                           std::function<void(const HotKey&, KeyState)> handler);

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  struct Grab {
    HotKey key;
    unsigned keycode = 0;
    unsigned modifiers = 0;
  };
  void release_all();

  std::vector<Grab> grabs_;
  std::function<void(const HotKey&, KeyState)> handler_;
  bool installed_ = false;
};

}  // namespace platform::qt
