#include "config/web_origin.hpp"

#include <cstdlib>

#include "config/build_settings.hpp"
#include "util/url.hpp"

namespace velto::config {

std::expected<std::string, std::string> parse_web_origin(std::string_view text) {
  const auto refused = [&] {
    return std::unexpected(
        "the web app origin must be https://host or http://127.0.0.1:port "
        "with no path: " +
        std::string(text));
  };
  const auto url = util::parse_url(text);
  // Plain HTTP only on the loopback address, which browsers and the web view trust.
  if (!url || !url->host || url->host->empty() ||
      !(url->scheme == "https" || (url->scheme == "http" && *url->host == "127.0.0.1")))
    return refused();
  // Written back from its parts, the origin must be the text itself: nothing else was in it.
  std::string origin = url->scheme + "://" + *url->host;
  if (url->port) origin += ":" + std::to_string(*url->port);
  if (origin != text) return refused();
  return origin;
}

const std::expected<std::string, std::string>& web_origin() {
  static const auto origin = []() -> std::expected<std::string, std::string> {
    if (const char* named = std::getenv("VELTO_WEB_ORIGIN"); named && *named) {
      auto parsed = parse_web_origin(named);
      if (!parsed) return std::unexpected("VELTO_WEB_ORIGIN: " + parsed.error());
      return parsed;
    }
    // The build checked its own when it was configured.
    return std::string(kWebOrigin);
  }();
  return origin;
}

}  // namespace velto::config
