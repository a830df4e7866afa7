#pragma once
// A desktop session of the test's own for the real program: a private D-Bus session bus with an
// unlocked GNOME Keyring, a private X server with a system tray host (trayer), the mouse and
// keyboard driven through xdotool, and a browser stand-in that the program opens sign-in pages
// with.
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "qt/desktop_driver.hpp"
#include "qt/x_display.hpp"
#include "support/child_process.hpp"
#include "support/eventually.hpp"
#include "support/file_text.hpp"

namespace velto::testing_support {

// A session bus of its own with a keyring on it, so that the program's keychain items never
// meet those of other tests or of the user. The test's process uses it too (set in its
// environment before its first keychain call).
class PrivateKeyring {
 public:
  explicit PrivateKeyring(const std::filesystem::path& dir) {
    const auto address_file = dir / "bus";
    std::filesystem::create_directories(dir / "data");
    // The daemon forks once its bus is ready, after printing its address and its pid.
    run_child({"/usr/bin/dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"},
              {"PATH=/usr/bin:/bin"}, {.cwd = {}, .in = {}, .out = address_file, .err = {}});
    const auto lines = lines_of(address_file);
    if (lines.size() < 2) return;
    address_ = lines[0];
    daemon_pid_ = std::atoi(lines[1].c_str());
    // The keyring daemon forks too; it stays as long as the bus does.
    write_text(dir / "password", "pw");
    auto keyring_env = env();
    keyring_env.push_back("HOME=" + dir.string());
    keyring_env.push_back("XDG_DATA_HOME=" + (dir / "data").string());
    std::filesystem::create_directories(dir / "runtime");
    std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
    keyring_env.push_back("XDG_RUNTIME_DIR=" + (dir / "runtime").string());
    run_child({"/usr/bin/gnome-keyring-daemon", "--unlock", "--components=secrets"}, keyring_env,
              {.cwd = {}, .in = dir / "password", .out = dir / "keyring.out", .err = {}});
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateKeyring() {
    // Ending the bus ends the keyring daemon, which leaves when its bus goes away.
    if (daemon_pid_ > 0) ::kill(daemon_pid_, SIGTERM);
  }
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  bool ready() const { return !address_.empty() && daemon_pid_ > 0; }
  const std::string& address() const { return address_; }
  std::vector<std::string> env() const {
    return {"PATH=/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS=" + address_};
  }

 private:
  std::string address_;
  int daemon_pid_ = -1;
};

// A rectangle of the screen, its right and bottom edges outside it.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  int centre_x() const { return (left + right) / 2; }
  int centre_y() const { return (top + bottom) / 2; }
};

// A private X server with a system tray host at its bottom left corner, where the program's
// window (at the top left, with no window manager to move it) does not cover it. The tray is
// as tall as one icon and as wide as one, so the program's icon, the only one, is in its middle.
// The screen is 1024 points high and `width` wide.
class TrayDesktop {
 public:
  static constexpr int kIconX = 16;
  static constexpr int kIconY = 1024 - 16;

  explicit TrayDesktop(const std::filesystem::path& log, int width = 1280)
      : display_(width), host_(display_.name(), 32, log) {}

  bool started() const { return !display_.name().empty() && host_.started(); }
  const std::string& display() const { return display_.name(); }

  // Opens the tray icon's menu with a click and chooses its item by position (1: the first
  // item; separators are skipped), with the keyboard, as a user may.
  void choose_tray_item(int position) {
    xdotool(display(), {"mousemove", std::to_string(kIconX), std::to_string(kIconY), "click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    for (int i = 0; i < position; ++i) xdotool(display(), {"key", "Down"});
    xdotool(display(), {"key", "Return"});
  }

  // Presses Return in the window whose title begins with `title` (Qt may append the program's
  // name), which answers a dialog with its default button; false when no such window shows.
  bool press_return_in(const std::string& title, const std::filesystem::path& scratch) {
    std::string pattern = "^";
    for (char c : title) {
      if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
      pattern += c;
    }
    if (xdotool(display(), {"search", "--onlyvisible", "--name", pattern}, scratch) != 0)
      return false;
    const std::string found = read_file(scratch);
    const std::string window = found.substr(0, found.find('\n'));
    if (window.empty()) return false;
    xdotool(display(), {"windowfocus", "--sync", window});
    xdotool(display(), {"key", "Return"});
    return true;
  }

  // A left click at the point, as a user's.
  void click(int x, int y) const {
    xdotool(display(), {"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  }

  struct Rgb {
    unsigned char r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
  };
  using Colour = std::function<bool(Rgb)>;
  // The colour of one point of the screen; none when the server cannot be read.
  std::optional<Rgb> pixel(int x, int y) const;
  // The topmost box of the colour within `area`, as a button or a field shows on the screen: a
  // run of at least `min_width` points of the colour in a row, and the rows below it while the
  // point a little right of the run's start keeps the colour. None when there is no such run.
  std::optional<Box> find_box(const Box& area, const Colour& colour, int min_width) const;
  // The smallest box that holds every point of the colour within `area`, when there are at
  // least `min_points` of them; none else.
  std::optional<Box> bounds(const Box& area, const Colour& colour, int min_points) const;
  // The points of row `y` from `left` up to `right`; empty when the server cannot be read.
  std::vector<Rgb> row(int y, int left, int right) const;
  // The whole screen as a PNG file.
  bool screenshot(const std::filesystem::path& png) const;

 private:
  PrivateDisplay display_;
  TrayHost host_;
};

// The browser stand-in, installed as `xdg-open` at the front of the program's PATH: it records
// every address it is asked to open; a development service's sign-in page
// (http://127.0.0.1:<port>/native-auth?...) it fetches as a browser would, and hands the
// velto:// link that the page sends the browser to on to `program`, as the system's handler of
// the scheme does.
inline void install_browser_stand_in(const std::filesystem::path& bin,
                                     const std::filesystem::path& opened,
                                     const std::filesystem::path& program) {
  std::string text = R"sh(#!/bin/sh
printf '%s\n' "$1" >> '@OPENED@'
case "$1" in
  http://127.0.0.1:*/native-auth\?*) ;;
  *) exit 0 ;;
esac
link=$(/usr/bin/curl -s "$1" | sed -n 's/.*id="open" href="\([^"]*\)".*/\1/p' | sed 's/&amp;/\&/g')
printf '%s\n' "$link" >> '@OPENED@'
case "$link" in velto://*) exec '@PROGRAM@' "$link" ;; esac
)sh";
  for (const auto& [name, value] :
       {std::pair<std::string, std::string>{"@OPENED@", opened}, {"@PROGRAM@", program}}) {
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at))
      text.replace(at, name.size(), value);
  }
  const auto script = bin / "xdg-open";
  write_text(script, text);
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

}  // namespace velto::testing_support
