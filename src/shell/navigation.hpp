#pragma once
// The navigation filter of the main window. The web app asks for native work by navigating to
// reserved paths on its own origin; the filter refuses those navigations and does the work.
// It also keeps the window on the web app: sign-in provider pages start a browser sign-in,
// other web and mail links go to the default browser, and only inert schemes load inside.
#include <optional>
#include <string>
#include <string_view>

#include "runtime/app_handle.hpp"
#include "util/url.hpp"

namespace velto {

// The external sign-in providers whose pages start a browser sign-in instead.
inline constexpr std::string_view kGoogleSignInHost = "accounts.google.com";
inline constexpr std::string_view kGitHubHost = "github.com";

// What a navigation asks for.
struct NavigationRequest {
  enum class Kind {
    Load,          // load it in the window
    Refuse,        // refuse it, nothing else
    BeginLogin,    // start a web sign-in in the browser
    VoiceListen,   // start dictation in `language`
    VoiceStop,     // stop dictation
    OpenExternal,  // hand the URL to the default browser or mail program
  };
  Kind kind = Kind::Refuse;
  std::optional<std::string> language;

  bool operator==(const NavigationRequest&) const = default;
};

// Reads a navigation URL; no side effects.
NavigationRequest classify_navigation(const util::Url& url);

// The filter: starts what the navigation asks for without waiting for it, and answers whether
// the web view may load the URL.
bool allow_navigation(const AppHandle& app, const util::Url& url);

}  // namespace velto
