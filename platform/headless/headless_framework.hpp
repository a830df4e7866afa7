#pragma once
// A framework with no GUI: the event loop runs on the thread that calls run(). Tests and tools
// drive it and read back everything that was shown.
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/framework.hpp"

namespace platform::headless {

class HeadlessWindow;
class HeadlessTray;

class HeadlessFramework : public Framework, public std::enable_shared_from_this<HeadlessFramework> {
 public:
  HeadlessFramework();
  ~HeadlessFramework() override;

  // Framework
  int run(AppIdentity identity, AppHooks hooks) override;
  void exit(int status) override;
  bool post(std::function<void()> job) override;
  bool on_main_thread() const override;
  [[nodiscard]] DialogAnswer show_dialog_blocking(const MessageDialog& dialog) override;
  void show_dialog(const MessageDialog& dialog, std::function<void(DialogAnswer)> done) override;
  [[nodiscard]] std::expected<std::filesystem::path, std::string> app_data_dir() override;
  // Records the URL and calls `done` at once with the result set for opening.
  void open_url(const std::string& url, std::function<void(Status)> done) override;
  [[nodiscard]] std::expected<std::shared_ptr<Window>, std::string> create_window(
      WindowSpec spec) override;
  std::shared_ptr<Window> window(std::string_view label) override;
  [[nodiscard]] std::expected<std::shared_ptr<Tray>, std::string> create_tray(
      TraySpec spec) override;
  std::shared_ptr<Tray> tray(std::string_view id) override;
  [[nodiscard]] std::expected<std::vector<LeftOutKey>, std::string> register_shortcuts(
      std::vector<HotKey> keys, std::function<void(const HotKey&, KeyState)> handler) override;
  [[nodiscard]] std::expected<std::vector<std::string>, std::string> launch_urls() override;
  void on_open_urls(std::function<void(const std::string& payload)> handler) override;

  // --- test controls (thread-safe) ---

  // Answers every dialog; the default answers with the first button (or "OK").
  void set_dialog_answerer(std::function<DialogAnswer(const MessageDialog&)> answerer);
  std::vector<MessageDialog> dialogs_shown() const;
  void set_data_dir(std::filesystem::path dir);
  void set_open_url_result(Status result);
  std::vector<std::string> opened_urls() const;
  void set_launch_urls(std::expected<std::vector<std::string>, std::string> urls);
  // Calls the subscribed deep-link handler on the loop with a raw payload.
  void deliver_open_urls(std::string payload);
  // Delivers a close request of the window on the loop, as the user's close button would.
  void request_close(std::string label);
  void reopen();
  void second_launch(std::vector<std::string> args, std::string cwd);
  void press_shortcut(HotKey key, KeyState state);
  // What register_shortcuts answers: an error, or the keys it leaves out (none by default).
  void set_shortcut_result(std::expected<std::vector<LeftOutKey>, std::string> result);
  std::vector<HotKey> registered_shortcuts() const;
  // Makes create_window/create_tray fail with the text.
  void fail_create_window(std::string error);
  void fail_create_tray(std::string error);
  std::shared_ptr<HeadlessWindow> headless_window(std::string_view label);
  std::shared_ptr<HeadlessTray> headless_tray(std::string_view id);
  // Runs the job on the loop and waits for it; for tests only.
  void run_and_wait(std::function<void()> job);
  // Runs the job on the loop and waits for its status, as the real framework's setters do;
  // directly when called on the loop or before the loop runs.
  [[nodiscard]] Status call_on_loop(const std::function<Status()>& job);
  bool running() const;
  std::vector<Plugin> plugins() const;

 private:
  void release_handlers();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool started_ = false;
  bool closed_ = false;
  int status_ = 0;
  std::thread::id loop_thread_;
  AppHooks hooks_;
  std::function<DialogAnswer(const MessageDialog&)> answerer_;
  std::vector<MessageDialog> dialogs_;
  std::filesystem::path data_dir_;
  Status open_url_result_;
  std::vector<std::string> opened_urls_;
  std::expected<std::vector<std::string>, std::string> launch_urls_;
  std::function<void(const std::string&)> open_urls_handler_;
  std::map<std::string, std::shared_ptr<HeadlessWindow>, std::less<>> windows_;
  std::map<std::string, std::shared_ptr<HeadlessTray>, std::less<>> trays_;
  std::vector<HotKey> shortcuts_;
  std::function<void(const HotKey&, KeyState)> shortcut_handler_;
  std::expected<std::vector<LeftOutKey>, std::string> shortcut_result_;
  std::string window_error_;
  std::string tray_error_;
};

// A window that records what was done to it.
class HeadlessWindow : public Window {
 public:
  explicit HeadlessWindow(WindowSpec spec);
  std::string label() const override;
  [[nodiscard]] Status show() override;
  [[nodiscard]] Status hide() override;
  [[nodiscard]] Status set_focus() override;
  [[nodiscard]] Status unminimize() override;
  [[nodiscard]] Status navigate(const std::string& url) override;
  [[nodiscard]] Status eval(const std::string& script) override;
  bool is_visible() const override;
  bool is_minimized() const override;

  // Test controls.
  const WindowSpec& spec() const { return spec_; }
  void minimize();
  std::string url() const;
  std::vector<std::string> scripts() const;
  // Every call in order: "show", "hide", "focus", "unminimize", "navigate <url>", "eval".
  std::vector<std::string> log() const;
  // Asks the navigation filter, as the web view would for a navigation.
  bool try_navigate(const std::string& url);

 private:
  mutable std::mutex mutex_;
  WindowSpec spec_;
  std::string url_;
  bool visible_ = true;
  bool minimized_ = false;
  std::vector<std::string> scripts_;
  std::vector<std::string> log_;
};

// A tray icon that records its state and every setter call. Setters are carried out on the
// loop, as the real framework's are.
class HeadlessTray : public Tray {
 public:
  HeadlessTray(TraySpec spec, std::weak_ptr<HeadlessFramework> framework);
  [[nodiscard]] Status set_title(std::optional<std::string> title) override;
  [[nodiscard]] Status set_tooltip(const std::string& tooltip) override;
  [[nodiscard]] Status set_item_text(const std::string& item_id, const std::string& text) override;
  [[nodiscard]] Status set_item_enabled(const std::string& item_id, bool enabled) override;
  [[nodiscard]] Status set_item_checked(const std::string& item_id, bool checked) override;

  const Icon& icon() const { return spec_.icon; }
  std::optional<std::string> title() const;
  std::string tooltip() const;
  std::optional<MenuEntry> item(const std::string& item_id) const;
  std::vector<MenuEntry> menu() const;
  // Delivers a menu click to the handler (on the caller's thread).
  void click(const std::string& item_id);

  // Every setter call in order: "title <text>" ("title none" for a removed title),
  // "tooltip <text>", "text <id> <text>", "enabled <id> true|false", "checked <id> true|false".
  std::vector<std::string> calls() const;
  // How many setter calls were carried out off the loop while it ran (none, when every call
  // from another thread was handed to the loop).
  int calls_off_loop() const;
  // Makes every setter of the item fail from now on.
  void fail_item(std::string item_id);

 private:
  // Carries out one setter on the loop, recording it.
  [[nodiscard]] Status apply(std::string call, const std::function<Status()>& change);
  MenuEntry* find(const std::string& item_id);
  [[nodiscard]] Status change_item(const std::string& item_id,
                                   const std::function<void(MenuEntry&)>& change);
  std::weak_ptr<HeadlessFramework> framework_;
  mutable std::mutex mutex_;
  TraySpec spec_;
  std::optional<std::string> title_;
  std::vector<std::string> calls_;
  int calls_off_loop_ = 0;
  std::set<std::string> failing_items_;
};

}  // namespace platform::headless
