#include "shell/main_window.hpp"

#include "config/build_settings.hpp"
#include "config/web_origin.hpp"
#include "shell/navigation.hpp"
#include "util/url.hpp"

namespace velto {

platform::WindowSpec main_window_spec(const AppHandle& app) {
  platform::WindowSpec spec;
  spec.label = std::string(kMainWindowLabel);
  spec.url = config::web_origin() + "/agents";
  spec.title = std::string(config::kProductName);
  spec.user_agent = std::string(kMainWindowUserAgent);
  spec.width = 1280;
  spec.height = 820;
  spec.min_width = 900;
  spec.min_height = 600;
  // The window lives inside the framework, so its filter must not own the application.
  spec.navigation_filter = [weak = app.weak()](const std::string& text) {
    const auto app = weak.lock();
    // The web view reports URLs it has parsed itself; one we cannot read is not loaded.
    const auto url = util::parse_url(text);
    return app && url && allow_navigation(*app, *url);
  };
  return spec;
}

platform::Status build_main_window(const AppHandle& app) {
  if (const auto& error = config::web_origin_error()) return std::unexpected(*error);
  auto spec = main_window_spec(app);
  if (!util::parse_url(spec.url)) return std::unexpected("invalid web app URL: " + spec.url);
  auto window = app.framework().create_window(std::move(spec));
  if (!window) return std::unexpected(window.error());
  return {};
}

void show_main(const AppHandle& app) {
  const auto window = app.window(kMainWindowLabel);
  if (!window) return;
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
}

}  // namespace velto
