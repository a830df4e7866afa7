#include "qt/qt_shortcuts.hpp"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QGuiApplication>
#include <memory>
#include <string>

#include "qt/x11_keys.hpp"

namespace platform::qt {
namespace {

// The lock modifiers that must not keep a shortcut from firing: Caps Lock and Num Lock.
constexpr unsigned kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                      XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr unsigned kModifierMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

unsigned x11_modifiers(std::uint32_t modifiers) {
  unsigned mask = 0;
  if (modifiers & kCommand) mask |= XCB_MOD_MASK_4;  // the Super key stands for Command
  if (modifiers & kShift) mask |= XCB_MOD_MASK_SHIFT;
  if (modifiers & kOption) mask |= XCB_MOD_MASK_1;  // Alt stands for Option
  if (modifiers & kControl) mask |= XCB_MOD_MASK_CONTROL;
  return mask;
}

// The X11 connection of the application; none on other platforms (the offscreen platform
// answers the interface without a connection).
QNativeInterface::QX11Application* x11() {
  auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return native && native->connection() && native->display() ? native : nullptr;
}

xcb_window_t root_window(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

void ungrab(xcb_connection_t* connection, xcb_window_t root, unsigned keycode, unsigned modifiers) {
  for (unsigned variant : kLockVariants)
    xcb_ungrab_key(connection, static_cast<xcb_keycode_t>(keycode), root,
                   static_cast<uint16_t>(modifiers | variant));
}

// "Super+Shift+Escape": the combination as the keys on this keyboard are named.
std::string describe(const HotKey& key) {
  std::string text;
  if (key.modifiers & kControl) text += "Ctrl+";
  if (key.modifiers & kOption) text += "Alt+";
  if (key.modifiers & kCommand) text += "Super+";
  if (key.modifiers & kShift) text += "Shift+";
  return text + key.key;
}

}  // namespace

// Grabs the combination with every lock variant; when any is refused, none stays grabbed.
Status GlobalShortcuts::grab_all_variants(xcb_connection_t* connection, xcb_window_t root,
                                          const Grab& grab) {
  for (unsigned variant : kLockVariants) {
    auto cookie = xcb_grab_key_checked(
        connection, 0, root, static_cast<uint16_t>(grab.modifiers | variant),
        static_cast<xcb_keycode_t>(grab.keycode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(connection, cookie), &std::free);
    if (error) {
      ungrab(connection, root, grab.keycode, grab.modifiers);
      xcb_flush(connection);
      return std::unexpected("X error " + std::to_string(error->error_code));
    }
  }
  return {};
}

GlobalShortcuts::~GlobalShortcuts() {
  release_all();
}

void GlobalShortcuts::release_all() {
  auto* native = x11();
  if (native && !grabs_.empty()) {
    auto* connection = native->connection();
    for (const auto& grab : grabs_)
      ungrab(connection, root_window(connection), grab.keycode, grab.modifiers);
    xcb_flush(connection);
  }
  grabs_.clear();
}

std::expected<std::vector<LeftOutKey>, std::string> GlobalShortcuts::set(
    std::vector<HotKey> keys, std::function<void(const HotKey&, KeyState)> handler) {
  release_all();
  handler_ = nullptr;
  std::vector<LeftOutKey> left_out;
  auto* native = x11();
  if (!native) {
    // No X11 display (offscreen or Wayland): there is no root window to grab keys on.
    for (auto& key : keys)
      left_out.push_back({std::move(key), "system-wide keys need an X11 display"});
    return left_out;
  }
  auto* connection = native->connection();
  const auto root = root_window(connection);
  std::vector<Grab> grabs;
  for (auto& key : keys) {
    const unsigned keycode = x11_keycode(native->display(), key.key);
    if (keycode == 0) return std::unexpected("unknown key: " + key.key);
    const unsigned modifiers = x11_modifiers(key.modifiers);
    grabs.push_back({std::move(key), keycode, modifiers});
  }
  for (auto& grab : grabs) {
    if (auto held = grab_all_variants(connection, root, grab); !held) {
      // Another program holds the combination: this one shortcut is left out, the rest work.
      left_out.push_back(
          {grab.key, describe(grab.key) + " is held by another program (" + held.error() + ")"});
      continue;
    }
    grabs_.push_back(std::move(grab));
  }
  handler_ = std::move(handler);
  if (!installed_) {
    qGuiApp->installNativeEventFilter(this);
    installed_ = true;
  }
  return left_out;
}

bool GlobalShortcuts::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t" || !handler_) return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  const auto kind = event->response_type & ~0x80;
  if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
  auto* key = static_cast<xcb_key_press_event_t*>(message);
  const unsigned modifiers = key->state & kModifierMask;
  for (const auto& grab : grabs_) {
    if (grab.keycode != key->detail || grab.modifiers != modifiers) continue;
    auto handler = handler_;
    handler(grab.key, kind == XCB_KEY_PRESS ? KeyState::Pressed : KeyState::Released);
    return true;
  }
  return false;
}

}  // namespace platform::qt
