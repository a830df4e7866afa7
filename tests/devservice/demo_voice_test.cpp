// Voice on the development road: the real program against the development service and the demo
// desktop, on a desktop of the test's own. The voice shortcut (Alt+Space) dictates the demo's
// sentence onto the web app's page, and the tray's wake-phrase item switches listening on, after
// which the demo desktop says the phrase and a request that the page shows. The page's voice
// calls are read from its console, which the program prints when its logging rules allow.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop_session.hpp"
#include "devservice_fixture.hpp"
#include "support/temp_dir.hpp"

// Xlib last: its macros (None, Status, Bool) would rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velto::devservice {
namespace {

using testing_support::eventually;
using testing_support::read_file;
using Rgb = testing_support::TrayDesktop::Rgb;

// "Listen for “Hey Velto”" in the tray's menu while the computer is not connected (the
// disabled pause item is passed over by the keyboard).
constexpr int kWakeItem = 3;

// The program's windows and keys on the test's X server, as another client sees them, so that
// the test acts once the program is ready rather than acting again and again.
class ProgramOnScreen {
 public:
  ProgramOnScreen(const std::string& display, std::string program)
      : display_(XOpenDisplay(display.c_str()), XCloseDisplay), program_(std::move(program)) {
    // A window may go between two questions: its errors are answers, not the end of the test.
    XSetErrorHandler([](Display*, XErrorEvent* event) {
      last_error = event->error_code;
      return 0;
    });
  }

  bool connected() const { return display_ != nullptr; }

  // Whether the tray icon sits in the tray host: a mapped window of the program inside a window
  // of the host.
  bool icon_docked() {
    bool docked = false;
    for_each_child(root(), [&](Window top) {
      for_each_child(top, [&](Window inner) { docked = docked || docked_below(inner); });
    });
    return docked;
  }

  // Whether the icon's menu is open: a mapped window of the program that no window manager
  // places, and not a tooltip.
  bool menu_open() {
    bool open = false;
    for_each_child(root(), [&](Window top) {
      XWindowAttributes attributes{};
      open = open || (XGetWindowAttributes(display_.get(), top, &attributes) &&
                      attributes.map_state == IsViewable && attributes.override_redirect &&
                      programs(top) && !tooltip(top));
    });
    return open;
  }

  // Whether another client holds the key with these modifiers, as the program holds its
  // shortcut: grabbing it is refused. A grab that is not refused is let go at once.
  bool key_held(const char* key, unsigned modifiers) {
    Display* d = display_.get();
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(key));
    last_error = 0;
    XGrabKey(d, code, modifiers, root(), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    if (last_error == 0) {
      XUngrabKey(d, code, modifiers, root());
      XSync(d, False);
      return false;
    }
    return true;
  }

 private:
  static inline int last_error = 0;

  Window root() const { return DefaultRootWindow(display_.get()); }

  void for_each_child(Window parent, const std::function<void(Window)>& visit) {
    Window root_back = 0, parent_back = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_.get(), parent, &root_back, &parent_back, &children, &count)) return;
    const std::vector<Window> all(children, children + count);
    if (children) XFree(children);
    for (const Window child : all) visit(child);
  }

  bool docked_below(Window w) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_.get(), w, &attributes) &&
        attributes.map_state == IsViewable && programs(w))
      return true;
    bool found = false;
    for_each_child(w, [&](Window child) { found = found || docked_below(child); });
    return found;
  }

  // Whether the window's class names the program, as Qt names every window of it.
  bool programs(Window w) {
    XClassHint hint{};
    if (!XGetClassHint(display_.get(), w, &hint)) return false;
    const bool ours = hint.res_name && program_ == hint.res_name;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return ours;
  }

  bool tooltip(Window w) {
    Display* d = display_.get();
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom tip = XInternAtom(d, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, type, 0, 16, False, XA_ATOM, &actual, &format, &count, &after,
                           &data) != Success ||
        !data)
      return false;
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    const bool is_tip = std::find(atoms, atoms + count, tip) != atoms + count;
    XFree(data);
    return is_tip;
  }

  std::unique_ptr<Display, decltype(&XCloseDisplay)> display_;
  std::string program_;
};

class DemoVoice : public DevServiceTest {
 protected:
  void SetUp() override {}  // the service starts once the keyring is in place

  std::vector<std::string> program_env() const {
    std::vector<std::string> env = keyring->env();
    env.insert(env.end(), {
                              "HOME=" + home().string(),
                              "XDG_RUNTIME_DIR=" + (root.path() / "runtime").string(),
                              "DISPLAY=" + desktop->display(),
                              "QT_LOGGING_RULES=js=true",
                          });
    std::ranges::move(program_settings(), std::back_inserter(env));
    return env;
  }
  std::filesystem::path home() const { return root.path() / "home"; }
  std::filesystem::path voice_file() const {
    return home() / ".local/share" / VELTO_IDENTIFIER / "voice.json";
  }

  // The page's voice calls so far, oldest first, e.g. `transcript("Add eggs", false)`.
  std::vector<std::string> voice_calls() const {
    constexpr std::string_view kMark = "voice ";
    std::vector<std::string> calls;
    for (const auto& line : testing_support::lines_of(root.path() / "err")) {
      if (const auto at = line.find(kMark); line.starts_with("js:") && at != std::string::npos)
        calls.push_back(line.substr(at + kMark.size()));
    }
    return calls;
  }
  bool page_has(const std::string& call) const {
    return std::ranges::count(voice_calls(), call) > 0;
  }

  testing_support::TempDir root{"velto-demo-voice", "/tmp"};
  std::unique_ptr<testing_support::PrivateKeyring> keyring;
  std::unique_ptr<testing_support::TrayDesktop> desktop;
};

TEST_F(DemoVoice, TheShortcutAndTheWakePhraseShowTranscriptsOnThePage) {
  keyring = std::make_unique<testing_support::PrivateKeyring>(root.path() / "session");
  ASSERT_TRUE(keyring->ready());
  desktop = std::make_unique<testing_support::TrayDesktop>(root.path() / "trayer.log");
  ASSERT_TRUE(desktop->started()) << "Xvfb or trayer did not start";
  start({});
  std::filesystem::create_directories(root.path() / "runtime");
  std::filesystem::permissions(root.path() / "runtime", std::filesystem::perms::owner_all);
  std::filesystem::create_directories(home());

  testing_support::RunningChild program(
      {VELTO_DESKTOP}, program_env(),
      {.cwd = {}, .in = {}, .out = root.path() / "out", .err = root.path() / "err"});
  ASSERT_TRUE(program.started());
  const auto diagnose = [&] { return "program:\n" + read_file(root.path() / "err"); };

  // The page shows (its "Sign in" link, #3f3f46, at the window's top left).
  ASSERT_TRUE(eventually([&] {
    return desktop
        ->find_box(
            {0, 0, 400, 300},
            [](Rgb c) {
              return c == Rgb{63, 63, 70};
            },
            30)
        .has_value();
  })) << diagnose();

  // Alt+Space: dictation starts and the sentence reaches the page, partial transcripts first.
  // The key is pressed once, when the program holds it (it takes it as it starts, before the
  // page shows): a second press would end the dictation.
  ProgramOnScreen screen(desktop->display(), std::filesystem::path(VELTO_DESKTOP).filename());
  ASSERT_TRUE(screen.connected());
  ASSERT_TRUE(eventually([&] { return screen.key_held("space", Mod1Mask); })) << diagnose();
  testing_support::xdotool(desktop->display(), {"key", "alt+space"});
  ASSERT_TRUE(eventually([&] { return page_has("listening(true)"); })) << diagnose();
  ASSERT_TRUE(eventually([&] { return page_has("listening(false)"); })) << diagnose();
  EXPECT_THAT(voice_calls(),
              ::testing::ElementsAre("listening(true)", R"(transcript("Add eggs", false))",
                                     R"(transcript("Add eggs to my shopping", false))",
                                     R"(transcript("Add eggs to my shopping list", false))",
                                     R"(transcript("Add eggs to my shopping list.", true))",
                                     "listening(false)"));

  // The tray's wake-phrase item: no "can't listen" refusal (which would store false), and the
  // demo desktop's "Hey Velto" brings the request onto the page. The icon is clicked once it sits
  // in the tray, and the item chosen once, with the keyboard, when the menu is open: choosing it
  // again would switch listening off.
  ASSERT_TRUE(eventually([&] { return screen.icon_docked(); })) << diagnose();
  desktop->click(testing_support::TrayDesktop::kIconX, testing_support::TrayDesktop::kIconY);
  ASSERT_TRUE(eventually([&] { return screen.menu_open(); })) << diagnose();
  for (int i = 0; i < kWakeItem; ++i) testing_support::xdotool(desktop->display(), {"key", "Down"});
  testing_support::xdotool(desktop->display(), {"key", "Return"});
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(voice_file()); })) << diagnose();
  ASSERT_TRUE(eventually([&] {
    return std::ranges::count(voice_calls(), "listening(false)") == 2;
  })) << diagnose();
  EXPECT_EQ(read_file(voice_file()), R"({"wake":true})");
  const auto calls = voice_calls();
  ASSERT_EQ(calls.size(), 13u) << ::testing::PrintToString(calls);
  EXPECT_THAT(std::vector(calls.begin() + 6, calls.end()),
              ::testing::ElementsAre(
                  "wake()", "listening(true)", R"(transcript("When is my", false))",
                  R"(transcript("When is my dentist", false))",
                  R"(transcript("When is my dentist appointment", false))",
                  R"(transcript("When is my dentist appointment?", true))", "listening(false)"));
  program.stop();
}

}  // namespace
}  // namespace velto::devservice
