// System-wide shortcuts on a private X server: the keys are really grabbed on the root window,
// and key events of the grab reach the handler whatever the lock keys.
#include <QtGui/qguiapplication_platform.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <QAbstractEventDispatcher>
#include <QGuiApplication>

#include "qt/qt_framework.hpp"
#include "qt/x11_keys.hpp"
#include "qt_env.hpp"
#include "shell/app.hpp"
#include "x_display.hpp"
#include "x_probe.hpp"

namespace velto {
namespace {

using platform::HotKey;
using platform::KeyState;
using ::testing::HasSubstr;

// Hands a key event to the application as the X server would.
bool deliver_key(bool press, unsigned keycode, unsigned state) {
  xcb_key_press_event_t event{};
  event.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
  event.detail = static_cast<xcb_keycode_t>(keycode);
  event.state = static_cast<uint16_t>(state);
  qintptr result = 0;
  return QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event,
                                                                 &result);
}

TEST(QtShortcuts, GrabsTheKeysAndHearsThemWithAnyLockKey) {
  testing_support::PrivateHome home;
  testing_support::PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::vector<HotKey> keys{{platform::kCommand | platform::kShift, "Escape"},
                                 {platform::kOption, "Space"}};
  std::vector<std::pair<std::string, KeyState>> heard;

  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    auto& fw = app.framework();
    const auto handler = [&](const HotKey& key, KeyState state) {
      heard.emplace_back(key.key, state);
    };
    // A key that has no name on this keyboard cannot be registered at all.
    auto unknown = fw.register_shortcuts({{platform::kOption, "NoSuchKey"}}, handler);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "unknown key: NoSuchKey");
    {
      // Another program holds Alt+Space: it is reported and left out, and the pause shortcut
      // is registered all the same.
      testing_support::XProbe other(display.name());
      ASSERT_TRUE(other.grab("space", XCB_MOD_MASK_1));
      const auto left_out = fw.register_shortcuts(keys, handler);
      ASSERT_TRUE(left_out) << left_out.error();
      ASSERT_EQ(left_out->size(), 1u);
      EXPECT_EQ(left_out->front().key, (HotKey{platform::kOption, "Space"}));
      EXPECT_EQ(left_out->front().why, "Alt+Space is held by another program (X error 10)");
      testing_support::XProbe third(display.name());
      EXPECT_FALSE(third.grab("Escape", XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT));
      // None of Alt+Space's lock variants stays grabbed.
      EXPECT_TRUE(third.grab("space", XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK));
    }
    ASSERT_TRUE(fw.register_shortcuts(keys, handler));
    {
      testing_support::XProbe other(display.name());
      for (unsigned lock : {0u, unsigned{XCB_MOD_MASK_LOCK}, unsigned{XCB_MOD_MASK_2}})
        EXPECT_FALSE(other.grab("Escape", XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT | lock));
      EXPECT_FALSE(other.grab("space", XCB_MOD_MASK_1));
      EXPECT_TRUE(other.grab("Escape", XCB_MOD_MASK_SHIFT));
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_TRUE(x11);
    const unsigned escape = platform::qt::x11_keycode(x11->display(), "Escape");
    const unsigned space = platform::qt::x11_keycode(x11->display(), "Space");
    EXPECT_TRUE(deliver_key(true, escape, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK));
    EXPECT_TRUE(deliver_key(false, escape, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT));
    EXPECT_TRUE(deliver_key(true, space, XCB_MOD_MASK_1 | XCB_MOD_MASK_2));
    EXPECT_FALSE(deliver_key(true, escape, XCB_MOD_MASK_SHIFT));
    EXPECT_FALSE(deliver_key(true, space, 0));
    app.exit(0);
  };
  EXPECT_EQ(run_app(platform::make_qt_framework(), options), 0);
  EXPECT_EQ(heard, (std::vector<std::pair<std::string, KeyState>>{{"Escape", KeyState::Pressed},
                                                                  {"Escape", KeyState::Released},
                                                                  {"Space", KeyState::Pressed}}));
}

TEST(QtShortcuts, WithoutAnX11DisplayTheProgramGoesOnWithoutThem) {
  testing_support::PrivateHome home;
  std::expected<std::vector<platform::LeftOutKey>, std::string> registered =
      std::unexpected("not called");
  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    registered = app.framework().register_shortcuts({{platform::kOption, "Space"}}, nullptr);
    app.exit(0);
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_app(platform::make_qt_framework(), options), 0);
  // The setup step's two shortcuts are left out, each named on a line of its own.
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_THAT(said, HasSubstr("[device] pintasan jeda gak kepasang: system-wide keys need an X11 "
                              "display\n"));
  EXPECT_THAT(said, HasSubstr("[voice] pintasan suara gak kepasang: system-wide keys need an X11 "
                              "display\n"));
  ASSERT_TRUE(registered) << registered.error();
  ASSERT_EQ(registered->size(), 1u);
  EXPECT_EQ(registered->front().key, (HotKey{platform::kOption, "Space"}));
}

}  // namespace
}  // namespace velto
