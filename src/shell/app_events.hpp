#pragma once
// The handlers of application-level events: close of the main window, reopen, a second launch
// and deep-link notices.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework.hpp"
#include "runtime/app_handle.hpp"

namespace velto {

// Handlers, all called on the main thread.
void on_window_event(const AppHandle& app, platform::WindowEvent& event);
void on_reopen(const AppHandle& app);
void on_second_instance(const AppHandle& app, const std::vector<std::string>& args,
                        const std::string& cwd);
// A deep-link notice: a JSON array of URL texts. Anything else is dropped silently.
void on_deep_link_notice(const AppHandle& app, const std::string& payload);

// The URLs of a deep-link notice, or none when the payload is not a JSON array of URLs.
std::optional<std::vector<std::string>> read_url_list(std::string_view payload);

}  // namespace velto
