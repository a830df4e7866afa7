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

namespace {

struct InEffect {
  std::string origin;
  std::optional<std::string> error;
};

const InEffect& in_effect() {
  static const InEffect read = [] {
    if (const char* named = std::getenv("VELTO_WEB_ORIGIN"); named && *named) {
      auto parsed = parse_web_origin(named);
      if (parsed) return InEffect{std::move(*parsed), std::nullopt};
      return InEffect{std::string(kWebOrigin), "VELTO_WEB_ORIGIN: " + parsed.error()};
    }
    // The build checked its own when it was configured.
    return InEffect{std::string(kWebOrigin), std::nullopt};
  }();
  return read;
}

}  // namespace

const std::string& web_origin() {
  return in_effect().origin;
}

const std::optional<std::string>& web_origin_error() {
  return in_effect().error;
}

}  // namespace velto::config
