#pragma once
// A top-level web view: a QWebEngineView on a page of its own profile (custom user agent) whose
// main frame's navigations are asked of the navigation filter.
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

#include "platform/framework.hpp"

namespace platform::qt {

class QtFramework;

// Asks the filter for every navigation of the main frame; a sub-frame's load web content by the
// engine's rules and never leave the view.
class FilteredPage : public QWebEnginePage {
 public:
  FilteredPage(QWebEngineProfile* profile, std::function<bool(const std::string&)> filter,
               QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;

 private:
  std::function<bool(const std::string&)> filter_;
};

// The widget; its close request goes to the framework's window-event handler first.
class WebView : public QWebEngineView {
 public:
  WebView(std::string label, std::weak_ptr<QtFramework> framework);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  std::string label_;
  std::weak_ptr<QtFramework> framework_;
};

class QtWindow : public Window {
 public:
  // Creates the widget; call on the main thread.
  [[nodiscard]] static std::expected<std::shared_ptr<QtWindow>, std::string> create(
      WindowSpec spec, const std::shared_ptr<QtFramework>& framework);
  ~QtWindow() override;

  std::string label() const override { return label_; }
  [[nodiscard]] Status show() override;
  [[nodiscard]] Status hide() override;
  [[nodiscard]] Status set_focus() override;
  [[nodiscard]] Status unminimize() override;
  [[nodiscard]] Status navigate(const std::string& url) override;
  [[nodiscard]] Status eval(const std::string& script) override;
  bool is_visible() const override;
  bool is_minimized() const override;

  // Main thread only.
  WebView* view() const { return view_; }
  void destroy();
  void destroy_later();

 private:
  QtWindow(std::string label, std::weak_ptr<QtFramework> framework);
  [[nodiscard]] Status on_view(const std::function<Status(WebView&)>& job) const;

  std::string label_;
  std::weak_ptr<QtFramework> framework_;
  QPointer<WebView> view_;
  QPointer<QWebEngineProfile> profile_;
};

}  // namespace platform::qt
