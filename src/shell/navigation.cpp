#include "shell/navigation.hpp"

#include "config/web_origin.hpp"
#include "shell/login.hpp"
#include "voice/macos.hpp"
#include "voice/voice.hpp"

namespace velto {
namespace {

using Kind = NavigationRequest::Kind;

const std::optional<util::Url>& web_origin() {
  static const std::optional<util::Url> origin = util::parse_url(config::web_origin());
  return origin;
}

// Scheme, host and port equal those of the web app origin, ports compared after defaults.
bool on_web_origin(const util::Url& url) {
  const auto& origin = web_origin();
  return origin && url.host && origin->host && url.scheme == origin->scheme &&
         *url.host == *origin->host && util::effective_port(url) == util::effective_port(*origin);
}

// A blob: URL is made by a page and carries that page's origin after "blob:"; one made by a frame
// of another site would show that site's document in the window. An opaque origin ("blob:null/")
// is no web origin at all.
bool blob_of_web_origin(const util::Url& url) {
  const auto inner = util::parse_url(url.path);
  return inner && on_web_origin(*inner);
}

}  // namespace

NavigationRequest classify_navigation(const util::Url& url) {
  if (on_web_origin(url)) {
    if (url.path == "/native-auth/start") return {Kind::BeginLogin, std::nullopt};
    if (url.path == "/native-voice/listen")
      return {Kind::VoiceListen, util::first_query_value(url, "lang")};
    if (url.path == "/native-voice/stop") return {Kind::VoiceStop, std::nullopt};
    return {Kind::Load, std::nullopt};
  }
  if (url.host == kGoogleSignInHost) return {Kind::BeginLogin, std::nullopt};
  if (url.host == kGitHubHost && url.path.starts_with("/login"))
    return {Kind::BeginLogin, std::nullopt};
  if (url.scheme == "http" || url.scheme == "https" || url.scheme == "mailto")
    return {Kind::OpenExternal, std::nullopt};
  if (url.scheme == "about" || url.scheme == "data") return {Kind::Load, std::nullopt};
  if (url.scheme == "blob" && blob_of_web_origin(url)) return {Kind::Load, std::nullopt};
  return {Kind::Refuse, std::nullopt};
}

bool allow_navigation(const AppHandle& app, const util::Url& url) {
  auto request = classify_navigation(url);
  switch (request.kind) {
    case Kind::Load:
      return true;
    case Kind::Refuse:
      return false;
    case Kind::BeginLogin:
      begin_login(app, LoginPurpose::Web);
      return false;
    case Kind::VoiceListen:
      voice::start(app, std::move(request.language));
      return false;
    case Kind::VoiceStop:
      // Runs after the filter has answered; a closed loop drops it.
      (void)app.run_on_main([] { voice::macos::stop(); });
      return false;
    case Kind::OpenExternal:
      // A browser that cannot be opened is dropped without a message.
      app.open_url(url.text, {});
      return false;
  }
  return false;
}

}  // namespace velto
