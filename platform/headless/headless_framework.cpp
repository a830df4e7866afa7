#include "headless/headless_framework.hpp"

#include <future>

#include "platform/main_queue.hpp"

namespace platform::headless {

HeadlessFramework::HeadlessFramework()
    : answerer_([](const MessageDialog& d) -> DialogAnswer {
        return d.buttons.empty() ? std::string("OK") : d.buttons.front();
      }),
      launch_urls_(std::vector<std::string>{}) {}

HeadlessFramework::~HeadlessFramework() = default;

int HeadlessFramework::run(AppIdentity /*identity*/, AppHooks hooks) {
  {
    std::lock_guard lock(mutex_);
    hooks_ = std::move(hooks);
    started_ = true;
    loop_thread_ = std::this_thread::get_id();
  }
  main_queue::serve(this, [this](std::function<void()> job) { return post(std::move(job)); });
  if (hooks_.setup) {
    if (auto ready = hooks_.setup(); !ready) {
      {
        std::lock_guard lock(mutex_);
        closed_ = true;
        queue_.clear();
      }
      main_queue::stop_serving(this);
      release_handlers();
      return 1;
    }
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
    if (closed_) break;
    auto job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
  }
  // Jobs still queued are dropped unrun; destroying them breaks their callers' channels.
  std::deque<std::function<void()>> dropped;
  dropped.swap(queue_);
  lock.unlock();
  main_queue::stop_serving(this);
  dropped.clear();
  release_handlers();
  std::lock_guard relock(mutex_);
  return status_;
}

void HeadlessFramework::release_handlers() {
  // The handlers hold application handles, which hold this framework: letting go of them when
  // the loop ends breaks that cycle. They are destroyed outside the lock.
  AppHooks hooks;
  std::function<void(const std::string&)> open_urls;
  std::function<void(const HotKey&, KeyState)> shortcuts;
  {
    std::lock_guard lock(mutex_);
    hooks.plugins = hooks_.plugins;
    std::swap(hooks, hooks_);
    std::swap(open_urls, open_urls_handler_);
    std::swap(shortcuts, shortcut_handler_);
  }
}

void HeadlessFramework::exit(int status) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  closed_ = true;
  status_ = status;
  wake_.notify_all();
}

bool HeadlessFramework::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  queue_.push_back(std::move(job));
  wake_.notify_all();
  return true;
}

bool HeadlessFramework::on_main_thread() const {
  std::lock_guard lock(mutex_);
  return started_ && std::this_thread::get_id() == loop_thread_;
}

DialogAnswer HeadlessFramework::show_dialog_blocking(const MessageDialog& dialog) {
  std::function<DialogAnswer(const MessageDialog&)> answerer;
  {
    std::lock_guard lock(mutex_);
    dialogs_.push_back(dialog);
    answerer = answerer_;
  }
  return answerer(dialog);
}

void HeadlessFramework::show_dialog(const MessageDialog& dialog,
                                    std::function<void(DialogAnswer)> done) {
  auto answer = show_dialog_blocking(dialog);
  if (done) done(std::move(answer));
}

std::expected<std::filesystem::path, std::string> HeadlessFramework::app_data_dir() {
  std::lock_guard lock(mutex_);
  if (data_dir_.empty()) return std::unexpected("no application data folder is set");
  return data_dir_;
}

void HeadlessFramework::open_url(const std::string& url, std::function<void(Status)> done) {
  Status result;
  {
    std::lock_guard lock(mutex_);
    opened_urls_.push_back(url);
    result = open_url_result_;
  }
  if (done) done(std::move(result));
}

std::expected<std::shared_ptr<Window>, std::string> HeadlessFramework::create_window(
    WindowSpec spec) {
  std::lock_guard lock(mutex_);
  if (!window_error_.empty()) return std::unexpected(window_error_);
  if (windows_.contains(spec.label)) return std::unexpected("a window with this label exists");
  auto label = spec.label;
  auto window = std::make_shared<HeadlessWindow>(std::move(spec));
  windows_.emplace(label, window);
  return window;
}

std::shared_ptr<Window> HeadlessFramework::window(std::string_view label) {
  return headless_window(label);
}

std::shared_ptr<HeadlessWindow> HeadlessFramework::headless_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::expected<std::shared_ptr<Tray>, std::string> HeadlessFramework::create_tray(TraySpec spec) {
  std::lock_guard lock(mutex_);
  if (!tray_error_.empty()) return std::unexpected(tray_error_);
  auto id = spec.id;
  auto tray = std::make_shared<HeadlessTray>(std::move(spec), weak_from_this());
  trays_[id] = tray;
  return tray;
}

std::shared_ptr<Tray> HeadlessFramework::tray(std::string_view id) {
  return headless_tray(id);
}

std::shared_ptr<HeadlessTray> HeadlessFramework::headless_tray(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto it = trays_.find(id);
  return it == trays_.end() ? nullptr : it->second;
}

std::expected<std::vector<LeftOutKey>, std::string> HeadlessFramework::register_shortcuts(
    std::vector<HotKey> keys, std::function<void(const HotKey&, KeyState)> handler) {
  std::lock_guard lock(mutex_);
  if (!shortcut_result_) return std::unexpected(shortcut_result_.error());
  shortcuts_ = std::move(keys);
  shortcut_handler_ = std::move(handler);
  return *shortcut_result_;
}

std::expected<std::vector<std::string>, std::string> HeadlessFramework::launch_urls() {
  std::lock_guard lock(mutex_);
  return launch_urls_;
}

void HeadlessFramework::on_open_urls(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(mutex_);
  open_urls_handler_ = std::move(handler);
}

void HeadlessFramework::set_dialog_answerer(
    std::function<DialogAnswer(const MessageDialog&)> answerer) {
  std::lock_guard lock(mutex_);
  answerer_ = std::move(answerer);
}

std::vector<MessageDialog> HeadlessFramework::dialogs_shown() const {
  std::lock_guard lock(mutex_);
  return dialogs_;
}

void HeadlessFramework::set_data_dir(std::filesystem::path dir) {
  std::lock_guard lock(mutex_);
  data_dir_ = std::move(dir);
}

void HeadlessFramework::set_open_url_result(Status result) {
  std::lock_guard lock(mutex_);
  open_url_result_ = std::move(result);
}

std::vector<std::string> HeadlessFramework::opened_urls() const {
  std::lock_guard lock(mutex_);
  return opened_urls_;
}

void HeadlessFramework::set_launch_urls(std::expected<std::vector<std::string>, std::string> u) {
  std::lock_guard lock(mutex_);
  launch_urls_ = std::move(u);
}

void HeadlessFramework::deliver_open_urls(std::string payload) {
  post([this, payload = std::move(payload)] {
    std::function<void(const std::string&)> handler;
    {
      std::lock_guard lock(mutex_);
      handler = open_urls_handler_;
    }
    if (handler) handler(payload);
  });
}

void HeadlessFramework::request_close(std::string label) {
  post([this, label = std::move(label)] {
    WindowEvent event{label, WindowEvent::Kind::CloseRequested, false};
    if (hooks_.window_event) hooks_.window_event(event);
    if (event.prevent_close) return;
    std::lock_guard lock(mutex_);
    windows_.erase(label);
  });
}

void HeadlessFramework::reopen() {
  post([this] {
    if (hooks_.reopen) hooks_.reopen();
  });
}

void HeadlessFramework::second_launch(std::vector<std::string> args, std::string cwd) {
  post([this, args = std::move(args), cwd = std::move(cwd)] {
    if (hooks_.second_instance) hooks_.second_instance(args, cwd);
  });
}

void HeadlessFramework::press_shortcut(HotKey key, KeyState state) {
  post([this, key = std::move(key), state] {
    std::function<void(const HotKey&, KeyState)> handler;
    {
      std::lock_guard lock(mutex_);
      handler = shortcut_handler_;
    }
    if (handler) handler(key, state);
  });
}

void HeadlessFramework::set_shortcut_result(
    std::expected<std::vector<LeftOutKey>, std::string> result) {
  std::lock_guard lock(mutex_);
  shortcut_result_ = std::move(result);
}

std::vector<HotKey> HeadlessFramework::registered_shortcuts() const {
  std::lock_guard lock(mutex_);
  return shortcuts_;
}

void HeadlessFramework::fail_create_window(std::string error) {
  std::lock_guard lock(mutex_);
  window_error_ = std::move(error);
}

void HeadlessFramework::fail_create_tray(std::string error) {
  std::lock_guard lock(mutex_);
  tray_error_ = std::move(error);
}

void HeadlessFramework::run_and_wait(std::function<void()> job) {
  std::promise<void> done;
  auto finished = done.get_future();
  if (!post([&] {
        job();
        done.set_value();
      }))
    return;
  finished.wait();
}

Status HeadlessFramework::call_on_loop(const std::function<Status()>& job) {
  std::future<Status> result;
  {
    std::lock_guard lock(mutex_);
    if (started_ && std::this_thread::get_id() != loop_thread_) {
      if (closed_) return std::unexpected(post_error_text());
      auto promise = std::make_shared<std::promise<Status>>();
      result = promise->get_future();
      // Only the job holds the promise: a job dropped unrun breaks it.
      queue_.push_back([promise, &job] { promise->set_value(job()); });
      wake_.notify_all();
    }
  }
  if (!result.valid()) return job();
  try {
    return result.get();
  } catch (const std::future_error&) {
    return std::unexpected("receiving on a closed channel");
  }
}

bool HeadlessFramework::running() const {
  std::lock_guard lock(mutex_);
  return started_ && !closed_;
}

std::vector<Plugin> HeadlessFramework::plugins() const {
  std::lock_guard lock(mutex_);
  return hooks_.plugins;
}

// --- HeadlessWindow ---

HeadlessWindow::HeadlessWindow(WindowSpec spec) : spec_(std::move(spec)), url_(spec_.url) {}

std::string HeadlessWindow::label() const {
  return spec_.label;
}

Status HeadlessWindow::show() {
  std::lock_guard lock(mutex_);
  visible_ = true;
  log_.push_back("show");
  return {};
}

Status HeadlessWindow::hide() {
  std::lock_guard lock(mutex_);
  visible_ = false;
  log_.push_back("hide");
  return {};
}

Status HeadlessWindow::set_focus() {
  std::lock_guard lock(mutex_);
  log_.push_back("focus");
  return {};
}

Status HeadlessWindow::unminimize() {
  std::lock_guard lock(mutex_);
  minimized_ = false;
  log_.push_back("unminimize");
  return {};
}

Status HeadlessWindow::navigate(const std::string& url) {
  std::lock_guard lock(mutex_);
  url_ = url;
  log_.push_back("navigate " + url);
  return {};
}

Status HeadlessWindow::eval(const std::string& script) {
  std::lock_guard lock(mutex_);
  scripts_.push_back(script);
  log_.push_back("eval");
  return {};
}

bool HeadlessWindow::is_visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}

bool HeadlessWindow::is_minimized() const {
  std::lock_guard lock(mutex_);
  return minimized_;
}

void HeadlessWindow::minimize() {
  std::lock_guard lock(mutex_);
  minimized_ = true;
}

std::string HeadlessWindow::url() const {
  std::lock_guard lock(mutex_);
  return url_;
}

std::vector<std::string> HeadlessWindow::scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}

std::vector<std::string> HeadlessWindow::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

bool HeadlessWindow::try_navigate(const std::string& url) {
  const bool allowed = !spec_.navigation_filter || spec_.navigation_filter(url);
  if (allowed) {
    std::lock_guard lock(mutex_);
    url_ = url;
  }
  return allowed;
}

// --- HeadlessTray ---

HeadlessTray::HeadlessTray(TraySpec spec, std::weak_ptr<HeadlessFramework> framework)
    : framework_(std::move(framework)), spec_(std::move(spec)) {}

Status HeadlessTray::apply(std::string call, const std::function<Status()>& change) {
  const auto job = [&]() -> Status {
    auto framework = framework_.lock();
    const bool off_loop = framework && framework->running() && !framework->on_main_thread();
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    if (off_loop) ++calls_off_loop_;
    return change();
  };
  auto framework = framework_.lock();
  return framework ? framework->call_on_loop(job) : job();
}

Status HeadlessTray::set_title(std::optional<std::string> title) {
  return apply("title " + title.value_or("none"), [&]() -> Status {
    title_ = std::move(title);
    return {};
  });
}

Status HeadlessTray::set_tooltip(const std::string& tooltip) {
  return apply("tooltip " + tooltip, [&]() -> Status {
    spec_.tooltip = tooltip;
    return {};
  });
}

MenuEntry* HeadlessTray::find(const std::string& item_id) {
  for (auto& e : spec_.menu)
    if (e.kind != MenuEntry::Kind::Separator && e.id == item_id) return &e;
  return nullptr;
}

// With mutex_ held.
Status HeadlessTray::change_item(const std::string& item_id,
                                 const std::function<void(MenuEntry&)>& change) {
  auto* e = find(item_id);
  if (!e) return std::unexpected("no such menu item");
  if (failing_items_.contains(item_id)) return std::unexpected("the menu item refused the change");
  change(*e);
  return {};
}

Status HeadlessTray::set_item_text(const std::string& item_id, const std::string& text) {
  return apply("text " + item_id + " " + text,
               [&] { return change_item(item_id, [&](MenuEntry& e) { e.text = text; }); });
}

Status HeadlessTray::set_item_enabled(const std::string& item_id, bool enabled) {
  return apply("enabled " + item_id + (enabled ? " true" : " false"),
               [&] { return change_item(item_id, [&](MenuEntry& e) { e.enabled = enabled; }); });
}

Status HeadlessTray::set_item_checked(const std::string& item_id, bool checked) {
  return apply("checked " + item_id + (checked ? " true" : " false"),
               [&] { return change_item(item_id, [&](MenuEntry& e) { e.checked = checked; }); });
}

std::vector<std::string> HeadlessTray::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

int HeadlessTray::calls_off_loop() const {
  std::lock_guard lock(mutex_);
  return calls_off_loop_;
}

void HeadlessTray::fail_item(std::string item_id) {
  std::lock_guard lock(mutex_);
  failing_items_.insert(std::move(item_id));
}

std::optional<std::string> HeadlessTray::title() const {
  std::lock_guard lock(mutex_);
  return title_;
}

std::string HeadlessTray::tooltip() const {
  std::lock_guard lock(mutex_);
  return spec_.tooltip;
}

std::optional<MenuEntry> HeadlessTray::item(const std::string& item_id) const {
  std::lock_guard lock(mutex_);
  for (const auto& e : spec_.menu)
    if (e.kind != MenuEntry::Kind::Separator && e.id == item_id) return e;
  return std::nullopt;
}

std::vector<MenuEntry> HeadlessTray::menu() const {
  std::lock_guard lock(mutex_);
  return spec_.menu;
}

void HeadlessTray::click(const std::string& item_id) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = spec_.on_menu;
  }
  if (handler) handler(item_id);
}

}  // namespace platform::headless
