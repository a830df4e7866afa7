#include "shell/app_events.hpp"

#include "shell/login.hpp"
#include "shell/main_window.hpp"
#include "util/json.hpp"
#include "util/url.hpp"

namespace velto {

void on_window_event(const AppHandle& app, platform::WindowEvent& event) {
  if (event.kind != platform::WindowEvent::Kind::CloseRequested) return;
  if (event.label != kMainWindowLabel) return;
  // Closing the main window only hides it; the program goes on. A failure to hide is dropped.
  event.prevent_close = true;
  if (auto window = app.window(kMainWindowLabel)) (void)window->hide();
}

void on_reopen(const AppHandle& app) {
  show_main(app);
}

void on_second_instance(const AppHandle& app, const std::vector<std::string>& /*args*/,
                        const std::string& /*cwd*/) {
  show_main(app);
}

std::optional<std::vector<std::string>> read_url_list(std::string_view payload) {
  auto json = util::parse_json(payload);
  if (!json || !json->is_array()) return std::nullopt;
  std::vector<std::string> urls;
  for (const auto& item : *json) {
    if (!item.is_string()) return std::nullopt;
    const auto& text = item.get_ref<const std::string&>();
    if (!util::parse_url(text)) return std::nullopt;
    urls.push_back(text);
  }
  return urls;
}

void on_deep_link_notice(const AppHandle& app, const std::string& payload) {
  auto urls = read_url_list(payload);
  if (!urls) return;
  for (const auto& text : *urls)
    if (auto url = util::parse_url(text)) handle_deep_link(app, *url);
}

}  // namespace velto
