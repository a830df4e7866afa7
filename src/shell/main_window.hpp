#pragma once
// The main window: the service's web app in a web view, kept on the web app's origin by the
// navigation filter.
#include <string_view>

#include "runtime/app_handle.hpp"

namespace velto {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/18.0 Safari/605.1.15 VeltoApp/desktop";

// What the framework is asked to create for the main window.
platform::WindowSpec main_window_spec(const AppHandle& app);

// Creates the main window; a failure of the window or its web view is returned.
[[nodiscard]] platform::Status build_main_window(const AppHandle& app);

// Un-minimises, shows and focuses the main window, when it exists; each step's failure is
// dropped and the next step still runs.
void show_main(const AppHandle& app);

}  // namespace velto
