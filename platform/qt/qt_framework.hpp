#pragma once
// The framework on Qt 6: a QApplication event loop on the thread that calls run(), web-view
// windows, a system tray icon, message boxes, deep links from the launch arguments and single
// instance through the Linux instance socket.
#include <deque>
#include <expected>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/framework.hpp"

class QObject;
class QWidget;

namespace platform::instance {
class Server;
}

namespace platform {

// Creates the framework; the Qt application itself is built when run() starts.
std::shared_ptr<Framework> make_qt_framework();

}  // namespace platform

namespace platform::qt {

class QtWindow;
class QtTray;
class GlobalShortcuts;

class QtFramework : public Framework, public std::enable_shared_from_this<QtFramework> {
 public:
  QtFramework();
  ~QtFramework() override;

  int run(AppIdentity identity, AppHooks hooks) override;
  void exit(int status) override;
  bool post(std::function<void()> job) override;
  bool on_main_thread() const override;
  [[nodiscard]] DialogAnswer show_dialog_blocking(const MessageDialog& dialog) override;
  void show_dialog(const MessageDialog& dialog, std::function<void(DialogAnswer)> done) override;
  [[nodiscard]] std::expected<std::filesystem::path, std::string> app_data_dir() override;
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

  // Runs the job on the main thread and waits for its status (directly when already there).
  [[nodiscard]] Status call_on_main(const std::function<Status()>& job);

  // Called by a window's close request, on the main thread; true when the close may proceed.
  bool window_close_requested(const std::string& label);
  void forget_window(const std::string& label);

 private:
  enum class Phase { Before, Running, Closed };

  void dispatch_one();
  void arm_dispatcher();  // with mutex_ held
  void start_loop();
  // A later launch: the second-instance hook (unless the launch carries only links), then its
  // links to the deep-link subscriber.
  void on_later_launch(std::vector<std::string> args, std::string cwd);
  std::vector<std::string> scheme_urls(const std::vector<std::string>& args) const;
  bool has_plugin(Plugin plugin) const;
  void shut_down_gui();
  // True once the program ends: its end was asked for or its loop is over.
  bool ending() const;
  // The window that dialogs are modal to: the program's first, its main window; none once that
  // is gone. Main thread only.
  QWidget* dialog_parent();

  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  Phase phase_ = Phase::Before;
  bool dispatch_pending_ = false;
  bool setup_failed_ = false;
  std::optional<int> exit_requested_;
  std::thread::id main_thread_;
  QObject* dispatcher_ = nullptr;

  AppIdentity identity_;
  AppHooks hooks_;
  std::unique_ptr<instance::Server> instance_;
  std::vector<std::string> launch_urls_;
  std::function<void(const std::string&)> open_urls_handler_;

  std::unique_ptr<GlobalShortcuts> shortcuts_;  // main thread only
  std::map<std::string, std::shared_ptr<QtWindow>, std::less<>> windows_;
  std::string first_window_;  // the label of the first window created
  std::map<std::string, std::shared_ptr<QtTray>, std::less<>> trays_;
  // The dialogs on screen and what to call with their answers; main thread only.
  std::map<QWidget*, std::function<void(DialogAnswer)>> open_dialogs_;
};

}  // namespace platform::qt
