#include "qt/qt_framework.hpp"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "linux/single_instance.hpp"
#include "platform/environment.hpp"
#include "platform/main_queue.hpp"
#include "platform/opener.hpp"
#include "platform/os_services.hpp"
#include "qt/qt_shortcuts.hpp"
#include "qt/qt_tray.hpp"
#include "qt/qt_window.hpp"

namespace platform {

std::shared_ptr<Framework> make_qt_framework() {
  return std::make_shared<qt::QtFramework>();
}

std::shared_ptr<Framework> make_framework() {
  return make_qt_framework();
}

}  // namespace platform

namespace platform::qt {
namespace {

constexpr const char* kClosedChannel = "receiving on a closed channel";

// The web engine's own log level: fatal reports only.
constexpr const char* kEngineLogLevel = "--log-level=3";

// The web engine's own log (in each of its processes, e.g. its graphics process's note that a
// context could not be made at once and is tried again) stays off the user's terminal. The flag
// goes before the user's QTWEBENGINE_CHROMIUM_FLAGS, where a --log-level of theirs wins.
// Called before the engine starts and reads them.
void quiet_engine_log() {
  std::string flags = kEngineLogLevel;
  if (const char* own = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"); own && *own)
    flags += std::string(" ") + own;
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
}

}  // namespace

QtFramework::QtFramework() = default;

QtFramework::~QtFramework() = default;

bool QtFramework::has_plugin(Plugin plugin) const {
  for (auto p : hooks_.plugins)
    if (p == plugin) return true;
  return false;
}

std::vector<std::string> QtFramework::scheme_urls(const std::vector<std::string>& args) const {
  std::vector<std::string> urls;
  // The first argument is the program itself.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const QUrl url(QString::fromStdString(args[i]), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) continue;
    for (const auto& scheme : identity_.schemes)
      if (url.scheme().compare(QString::fromStdString(scheme), Qt::CaseInsensitive) == 0)
        urls.push_back(args[i]);
  }
  return urls;
}

int QtFramework::run(AppIdentity identity, AppHooks hooks) {
  // The user's environment, before the program and the web engine add their own settings: the
  // apps, browser and scripts that the program starts get this one.
  const environment::KeptForChildren users_environment;
  identity_ = std::move(identity);
  hooks_ = std::move(hooks);
  main_thread_ = std::this_thread::get_id();

  const auto launch = instance::current_launch();
  if (has_plugin(Plugin::DeepLink)) launch_urls_ = scheme_urls(launch.args);

  if (has_plugin(Plugin::SingleInstance)) {
    auto weak = weak_from_this();
    auto claimed = instance::claim(identity_.identifier, launch, [weak](instance::Launch later) {
      if (auto self = weak.lock()) self->on_later_launch(std::move(later.args), later.cwd);
    });
    if (!claimed) {
      if (hooks_.build_failed) hooks_.build_failed(claimed.error());
      return 1;
    }
    // Handed over to the running instance: this launch ends here.
    if (claimed->handed_over()) return 0;
    instance_ = std::move(claimed->server);
  }
  // Only the copy that runs needs the OS services; a launch that handed over never starts them.
  if (auto services = os_services::start(); !services) {
    instance_.reset();
    if (hooks_.build_failed) hooks_.build_failed(services.error());
    return 1;
  }

  // Qt reads no argument of ours: only the program's name is passed on.
  static char program[] = "velto-desktop";
  static char* argv[] = {program, nullptr};
  static int argc = 1;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The web engine's report of its graphics set-up and start parameters, and the console
  // messages of pages (its own error page among them), stay off the user's terminal;
  // QT_LOGGING_RULES can turn them on again.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\njs=false"));
  quiet_engine_log();
  int status = 0;
  {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QString::fromStdString(identity_.identifier));
    QApplication::setApplicationDisplayName(QString::fromStdString(identity_.product_name));
    QGuiApplication::setDesktopFileName(QString::fromStdString(identity_.identifier));
    if (auto icon = to_qicon(identity_.window_icon); !icon.isNull())
      QApplication::setWindowIcon(icon);
    QObject dispatcher;
    dispatcher_ = &dispatcher;

    QTimer::singleShot(0, &dispatcher, [this] { start_loop(); });
    main_queue::serve(this, [this](std::function<void()> job) { return post(std::move(job)); });
    status = QApplication::exec();
    main_queue::stop_serving(this);

    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(mutex_);
      phase_ = Phase::Closed;
      dropped.swap(queue_);
      dispatcher_ = nullptr;
    }
    // Jobs still queued are dropped unrun; destroying them breaks their callers' channels.
    dropped.clear();
    shut_down_gui();
  }
  instance_.reset();
  // The handlers hold the application handle, which holds this framework: let both go.
  auto released = std::exchange(hooks_, {});
  std::lock_guard lock(mutex_);
  open_urls_handler_ = nullptr;
  return setup_failed_ ? 1 : status;
}

void QtFramework::start_loop() {
  if (hooks_.setup) {
    if (auto ready = hooks_.setup(); !ready) {
      std::lock_guard lock(mutex_);
      setup_failed_ = true;
      phase_ = Phase::Closed;
      QCoreApplication::exit(1);
      return;
    }
  }
  std::lock_guard lock(mutex_);
  if (exit_requested_) {
    QCoreApplication::exit(*exit_requested_);
    return;
  }
  phase_ = Phase::Running;
  if (!queue_.empty()) arm_dispatcher();
}

void QtFramework::shut_down_gui() {
  // Dialogs still open are never answered: their callbacks are destroyed without being called.
  auto dialogs = std::exchange(open_dialogs_, {});
  for (auto& [dialog, done] : dialogs) delete dialog;
  std::map<std::string, std::shared_ptr<QtWindow>, std::less<>> windows;
  std::map<std::string, std::shared_ptr<QtTray>, std::less<>> trays;
  {
    std::lock_guard lock(mutex_);
    windows.swap(windows_);
    trays.swap(trays_);
  }
  shortcuts_.reset();
  for (auto& [label, window] : windows) window->destroy();
  for (auto& [id, tray] : trays) tray->destroy();
}

void QtFramework::exit(int status) {
  std::lock_guard lock(mutex_);
  if (exit_requested_ || phase_ == Phase::Closed) return;
  exit_requested_ = status;
  if (phase_ == Phase::Running && dispatcher_)
    QMetaObject::invokeMethod(
        dispatcher_, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
}

bool QtFramework::ending() const {
  std::lock_guard lock(mutex_);
  return exit_requested_ || phase_ == Phase::Closed;
}

bool QtFramework::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (phase_ == Phase::Closed) return false;
  queue_.push_back(std::move(job));
  if (phase_ == Phase::Running) arm_dispatcher();
  return true;
}

void QtFramework::arm_dispatcher() {
  if (dispatch_pending_ || !dispatcher_) return;
  dispatch_pending_ = true;
  QMetaObject::invokeMethod(
      dispatcher_, [this] { dispatch_one(); }, Qt::QueuedConnection);
}

void QtFramework::dispatch_one() {
  std::function<void()> job;
  {
    std::lock_guard lock(mutex_);
    dispatch_pending_ = false;
    if (phase_ != Phase::Running || exit_requested_ || queue_.empty()) return;
    job = std::move(queue_.front());
    queue_.pop_front();
    // One job per turn of the loop, so that input and painting are not starved.
    if (!queue_.empty()) arm_dispatcher();
  }
  job();
}

bool QtFramework::on_main_thread() const {
  return std::this_thread::get_id() == main_thread_;
}

Status QtFramework::call_on_main(const std::function<Status()>& job) {
  if (on_main_thread()) return job();
  auto promise = std::make_shared<std::promise<Status>>();
  auto result = promise->get_future();
  // Only the job holds the promise: a job dropped unrun breaks it.
  if (!post([promise = std::move(promise), &job] { promise->set_value(job()); }))
    return std::unexpected(post_error_text());
  try {
    return result.get();
  } catch (const std::future_error&) {
    return std::unexpected(kClosedChannel);
  }
}

bool QtFramework::window_close_requested(const std::string& label) {
  WindowEvent event{label, WindowEvent::Kind::CloseRequested, false};
  if (hooks_.window_event) hooks_.window_event(event);
  return !event.prevent_close;
}

void QtFramework::forget_window(const std::string& label) {
  std::shared_ptr<QtWindow> window;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    window = it->second;
    windows_.erase(it);
  }
  window->destroy_later();
}

void QtFramework::on_later_launch(std::vector<std::string> args, std::string cwd) {
  post([this, args = std::move(args), cwd = std::move(cwd)] {
    const auto urls = has_plugin(Plugin::DeepLink) ? scheme_urls(args) : std::vector<std::string>{};
    // A launch that carries nothing but links of the program's schemes is how the desktop hands
    // a link (a browser's sign-in callback) to the running program: it is those links alone, as
    // an open-URL event would be, and not a second launch that brings the window forward.
    const bool links_only = !urls.empty() && urls.size() + 1 == args.size();
    if (!links_only && hooks_.second_instance) hooks_.second_instance(args, cwd);
    if (urls.empty()) return;
    std::function<void(const std::string&)> handler;
    {
      std::lock_guard lock(mutex_);
      handler = open_urls_handler_;
    }
    if (!handler) return;
    QJsonArray array;
    for (const auto& url : urls) array.append(QString::fromStdString(url));
    handler(QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString());
  });
}

std::expected<std::filesystem::path, std::string> QtFramework::app_data_dir() {
  // The user's data folder ($XDG_DATA_HOME, else ~/.local/share), then the identifier.
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) return std::unexpected("the user's data folder cannot be found");
  return std::filesystem::path(base.toStdString()) / identity_.identifier;
}

void QtFramework::open_url(const std::string& text, std::function<void(Status)> done) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) {
    if (done) done(std::unexpected("invalid URL: " + text));
    return;
  }
  // The system's opener, as for the action `open`, rather than the toolkit's: the browser gets
  // none of this program's streams, and a missing browser is the caller's one message. Starting
  // it is quick; its wait is followed by the thread that follows every child, never the
  // caller's.
  opener::launch_then(opener::for_url(text), [done = std::move(done)](opener::Launched opened) {
    if (done) done(std::move(opened));
  });
}

std::expected<std::shared_ptr<Window>, std::string> QtFramework::create_window(WindowSpec spec) {
  std::expected<std::shared_ptr<Window>, std::string> created =
      std::unexpected(std::string(kClosedChannel));
  auto self = shared_from_this();
  auto done = call_on_main([&]() -> Status {
    {
      std::lock_guard lock(mutex_);
      if (windows_.contains(spec.label)) return std::unexpected("a window with this label exists");
    }
    auto window = QtWindow::create(std::move(spec), self);
    if (!window) return std::unexpected(window.error());
    std::lock_guard lock(mutex_);
    if (first_window_.empty()) first_window_ = (*window)->label();
    windows_.emplace((*window)->label(), *window);
    created = *window;
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return created;
}

std::shared_ptr<Window> QtFramework::window(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::expected<std::shared_ptr<Tray>, std::string> QtFramework::create_tray(TraySpec spec) {
  std::shared_ptr<QtTray> created;
  auto self = shared_from_this();
  auto done = call_on_main([&]() -> Status {
    auto id = spec.id;
    created = QtTray::create(std::move(spec), self);
    std::shared_ptr<QtTray> replaced;
    {
      std::lock_guard lock(mutex_);
      auto& slot = trays_[id];
      replaced = std::exchange(slot, created);
    }
    if (replaced) replaced->destroy();
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return created;
}

std::shared_ptr<Tray> QtFramework::tray(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto it = trays_.find(id);
  return it == trays_.end() ? nullptr : it->second;
}

std::expected<std::vector<LeftOutKey>, std::string> QtFramework::register_shortcuts(
    std::vector<HotKey> keys, std::function<void(const HotKey&, KeyState)> handler) {
  std::vector<LeftOutKey> left_out;
  auto done = call_on_main([&]() -> Status {
    if (!shortcuts_) shortcuts_ = std::make_unique<GlobalShortcuts>();
    auto set = shortcuts_->set(std::move(keys), std::move(handler));
    if (!set) return std::unexpected(set.error());
    left_out = std::move(*set);
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return left_out;
}

std::expected<std::vector<std::string>, std::string> QtFramework::launch_urls() {
  std::lock_guard lock(mutex_);
  return launch_urls_;
}

void QtFramework::on_open_urls(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(mutex_);
  open_urls_handler_ = std::move(handler);
}

}  // namespace platform::qt
