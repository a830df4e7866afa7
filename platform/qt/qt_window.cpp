#include "qt/qt_window.hpp"

#include <QChildEvent>
#include <QCloseEvent>
#include <QDialog>
#include <QWebEngineProfile>
#include <QWindow>

#include "qt/qt_framework.hpp"

namespace platform::qt {
namespace {

// The schemes the engine loads inside a frame itself.
bool is_frame_content(const QUrl& url) {
  static const QStringList kSchemes{"http", "https", "about", "blob", "data"};
  return kSchemes.contains(url.scheme());
}

}  // namespace

FilteredPage::FilteredPage(QWebEngineProfile* profile,
                           std::function<bool(const std::string&)> filter, QObject* parent)
    : QWebEnginePage(profile, parent), filter_(std::move(filter)) {}

bool FilteredPage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                           bool is_main_frame) {
  // The filter and the native paths behind it answer the page itself only: a frame inside it
  // (another origin's, a sandboxed or a data: frame) loads web content by the engine's own rules.
  // Any other scheme the engine would hand to the desktop (a mail link, this program's own
  // links), so a frame's is refused.
  if (!is_main_frame)
    return is_frame_content(url) && QWebEnginePage::acceptNavigationRequest(url, type, false);
  // A refused navigation ends in a failed load of the view; that is expected and not reported.
  if (!filter_) return true;
  return filter_(url.toString(QUrl::FullyEncoded).toStdString());
}

WebView::WebView(std::string label, std::weak_ptr<QtFramework> framework)
    : label_(std::move(label)), framework_(std::move(framework)) {}

void WebView::closeEvent(QCloseEvent* event) {
  auto framework = framework_.lock();
  if (framework && !framework->window_close_requested(label_)) {
    event->ignore();
    return;
  }
  event->accept();
  if (framework) framework->forget_window(label_);
}

bool WebView::event(QEvent* event) {
  // The dialogs that the view opens for its page (JavaScript alert, confirm and prompt, the
  // file chooser) wait in an event loop of their own, application-modal unless told otherwise,
  // which would lock the tray's menu too. Made modal to this window before they show, they block
  // only the page that waits for them.
  if (event->type() == QEvent::ChildPolished) {
    auto* dialog = qobject_cast<QDialog*>(static_cast<QChildEvent*>(event)->child());
    if (dialog && dialog->isWindow()) {
      dialog->setWindowModality(Qt::WindowModal);
      // Its native window may exist already, made with the modality it had before.
      if (auto* window = dialog->windowHandle()) window->setModality(Qt::WindowModal);
    }
  }
  return QWebEngineView::event(event);
}

QtWindow::QtWindow(std::string label, std::weak_ptr<QtFramework> framework)
    : label_(std::move(label)), framework_(std::move(framework)) {}

QtWindow::~QtWindow() = default;

std::expected<std::shared_ptr<QtWindow>, std::string> QtWindow::create(
    WindowSpec spec, const std::shared_ptr<QtFramework>& framework) {
  const QUrl url(QString::fromStdString(spec.url), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) return std::unexpected("invalid window URL: " + spec.url);
  std::shared_ptr<QtWindow> window(new QtWindow(spec.label, framework));
  // One profile per window keeps its user agent its own; storage is named after the label.
  auto* profile = new QWebEngineProfile(QString::fromStdString(spec.label));
  if (!spec.user_agent.empty()) profile->setHttpUserAgent(QString::fromStdString(spec.user_agent));
  auto* view = new WebView(spec.label, framework);
  view->setAttribute(Qt::WA_DeleteOnClose, false);
  auto* page = new FilteredPage(profile, std::move(spec.navigation_filter), view);
  view->setPage(page);
  view->setWindowTitle(QString::fromStdString(spec.title));
  view->resize(static_cast<int>(spec.width), static_cast<int>(spec.height));
  view->setMinimumSize(static_cast<int>(spec.min_width), static_cast<int>(spec.min_height));
  window->view_ = view;
  window->profile_ = profile;
  view->setUrl(url);
  view->show();
  return window;
}

void QtWindow::destroy() {
  // The page must go before its profile.
  delete view_.data();
  delete profile_.data();
}

void QtWindow::destroy_later() {
  if (view_) view_->deleteLater();
  if (profile_) profile_->deleteLater();
}

Status QtWindow::on_view(const std::function<Status(WebView&)>& job) const {
  auto framework = framework_.lock();
  if (!framework) return std::unexpected("the application is gone");
  return framework->call_on_main([this, &job]() -> Status {
    if (!view_) return std::unexpected("the window is closed");
    return job(*view_);
  });
}

Status QtWindow::show() {
  return on_view([](WebView& view) -> Status {
    view.show();
    return {};
  });
}

Status QtWindow::hide() {
  return on_view([](WebView& view) -> Status {
    view.hide();
    return {};
  });
}

Status QtWindow::set_focus() {
  return on_view([](WebView& view) -> Status {
    view.raise();
    view.activateWindow();
    view.setFocus(Qt::OtherFocusReason);
    return {};
  });
}

Status QtWindow::unminimize() {
  return on_view([](WebView& view) -> Status {
    view.setWindowState(view.windowState() & ~Qt::WindowMinimized);
    return {};
  });
}

Status QtWindow::navigate(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) return std::unexpected("invalid URL: " + text);
  return on_view([url](WebView& view) -> Status {
    view.setUrl(url);
    return {};
  });
}

Status QtWindow::eval(const std::string& script) {
  return on_view([script = QString::fromStdString(script)](WebView& view) -> Status {
    view.page()->runJavaScript(script);
    return {};
  });
}

bool QtWindow::is_visible() const {
  bool visible = false;
  (void)on_view([&](WebView& view) -> Status {
    visible = view.isVisible();
    return {};
  });
  return visible;
}

bool QtWindow::is_minimized() const {
  bool minimized = false;
  (void)on_view([&](WebView& view) -> Status {
    minimized = view.isMinimized();
    return {};
  });
  return minimized;
}

}  // namespace platform::qt
