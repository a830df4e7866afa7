#pragma once
// The application framework seam: what the system needs of a desktop application framework
// (event loop, main-thread dispatch, windows, tray, dialogs, shortcuts, deep links,
// single instance). Backends: platform/qt (the program) and platform/headless (tests, tools).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Status = std::expected<void, std::string>;

// Raw pixels, RGBA with 8 bits per channel, rows from the top.
struct Icon {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

enum class DialogKind { Info, Warning };

struct MessageDialog {
  std::string title;
  std::string message;
  DialogKind kind = DialogKind::Info;
  // Custom button labels, two or three; empty means the single default "OK" button.
  std::vector<std::string> buttons;
};

// The pressed button's label ("OK" for the default button), or why the dialog could not be shown.
using DialogAnswer = std::expected<std::string, std::string>;

struct WindowSpec {
  std::string label;
  std::string url;
  std::string title;
  std::string user_agent;
  double width = 800;
  double height = 600;
  double min_width = 0;
  double min_height = 0;
  // Asked for every navigation of the web view's main frame; false refuses it. Frames inside
  // the page never reach it: they load web content only, by the engine's own rules.
  std::function<bool(const std::string& url)> navigation_filter;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  [[nodiscard]] virtual Status show() = 0;
  [[nodiscard]] virtual Status hide() = 0;
  [[nodiscard]] virtual Status set_focus() = 0;
  [[nodiscard]] virtual Status unminimize() = 0;
  [[nodiscard]] virtual Status navigate(const std::string& url) = 0;
  [[nodiscard]] virtual Status eval(const std::string& script) = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_minimized() const = 0;
};

struct MenuEntry {
  enum class Kind { Item, Check, Separator };
  Kind kind = Kind::Item;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::string accelerator;  // e.g. "CmdOrCtrl+Shift+Escape"; empty for none
};

struct TraySpec {
  std::string id;
  Icon icon;
  std::string tooltip;
  std::vector<MenuEntry> menu;
  std::function<void(const std::string& item_id)> on_menu;
};

// Every setter is carried out on the main thread; called from another thread, it posts the change
// there and waits until it is done.
class Tray {
 public:
  virtual ~Tray() = default;
  [[nodiscard]] virtual Status set_title(std::optional<std::string> title) = 0;
  [[nodiscard]] virtual Status set_tooltip(const std::string& tooltip) = 0;
  [[nodiscard]] virtual Status set_item_text(const std::string& item_id,
                                             const std::string& text) = 0;
  [[nodiscard]] virtual Status set_item_enabled(const std::string& item_id, bool enabled) = 0;
  [[nodiscard]] virtual Status set_item_checked(const std::string& item_id, bool checked) = 0;
};

enum Modifier : std::uint32_t { kCommand = 1, kShift = 2, kOption = 4, kControl = 8 };

struct HotKey {
  std::uint32_t modifiers = 0;
  std::string key;  // "Escape", "Space", ...

  bool operator==(const HotKey&) const = default;
};

enum class KeyState { Pressed, Released };

// A hot key that could not be registered, and why: another program holds it, or the desktop
// offers no system-wide keys.
struct LeftOutKey {
  HotKey key;
  std::string why;
};

// A window event as the framework reports it; the handler may prevent a close request.
struct WindowEvent {
  enum class Kind { CloseRequested, Other };
  std::string label;
  Kind kind = Kind::Other;
  bool prevent_close = false;
};

enum class Plugin { SingleInstance, DeepLink, Opener, Process, Dialog };

// Everything the shell hands to the framework before the loop runs.
struct AppHooks {
  std::vector<Plugin> plugins;
  // Called on the main thread when the loop is ready; an error ends the program.
  std::function<Status()> setup;
  std::function<void(WindowEvent&)> window_event;
  std::function<void()> reopen;
  // A later launch of the program, with its arguments and working folder. A launch that carries
  // nothing but deep links is not one: its links reach the on_open_urls subscriber alone.
  std::function<void(std::vector<std::string> args, std::string cwd)> second_instance;
  // Called instead of running the loop when the application cannot be built (a plugin fails
  // to start); run() then returns without calling setup.
  std::function<void(const std::string& error)> build_failed;
};

struct AppIdentity {
  std::string identifier;    // reverse-domain; names the data folder and the instance lock
  std::string product_name;  // "Velto AI"
  std::vector<std::string> schemes;
  Icon window_icon;  // the default icon of windows; empty for the framework's own
};

class Framework {
 public:
  virtual ~Framework() = default;

  // Runs the event loop on the calling thread until exit; returns the exit status.
  virtual int run(AppIdentity identity, AppHooks hooks) = 0;
  // Asks the loop to end with the status.
  virtual void exit(int status) = 0;

  // Posts a job to the main thread. False when the loop is gone; a job dropped unrun is
  // destroyed without being called.
  virtual bool post(std::function<void()> job) = 0;
  // The framework's text for a refused post.
  virtual std::string post_error_text() const { return "the event loop is closed"; }
  virtual bool on_main_thread() const = 0;

  // Blocks the calling (worker) thread until the user answers.
  [[nodiscard]] virtual DialogAnswer show_dialog_blocking(const MessageDialog& dialog) = 0;
  // Shows the dialog from any thread and calls `done` with the answer.
  virtual void show_dialog(const MessageDialog& dialog, std::function<void(DialogAnswer)> done) = 0;

  [[nodiscard]] virtual std::expected<std::filesystem::path, std::string> app_data_dir() = 0;
  // Starts opening the URL in the user's default browser and returns at once; `done`, when
  // given, receives the outcome later, from any thread.
  virtual void open_url(const std::string& url, std::function<void(Status)> done) = 0;

  [[nodiscard]] virtual std::expected<std::shared_ptr<Window>, std::string> create_window(
      WindowSpec spec) = 0;
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  [[nodiscard]] virtual std::expected<std::shared_ptr<Tray>, std::string> create_tray(
      TraySpec spec) = 0;
  virtual std::shared_ptr<Tray> tray(std::string_view id) = 0;

  // Registers the system-wide hot keys with their handler, called on the main thread. Fails when
  // a key cannot be declared; a key that cannot be registered is left out, the others work, and
  // the result names the keys left out.
  [[nodiscard]] virtual std::expected<std::vector<LeftOutKey>, std::string> register_shortcuts(
      std::vector<HotKey> keys, std::function<void(const HotKey&, KeyState)> handler) = 0;

  // Deep links: the URLs the program was launched with, and a subscription to later ones.
  // Each notice is a JSON array of URL texts.
  [[nodiscard]] virtual std::expected<std::vector<std::string>, std::string> launch_urls() = 0;
  virtual void on_open_urls(std::function<void(const std::string& payload)> handler) = 0;
};

// The framework the program runs on, on this OS. The backend that the program links defines it
// (platform/qt on this machine); tests and tools create the headless framework instead.
std::shared_ptr<Framework> make_framework();

}  // namespace platform
