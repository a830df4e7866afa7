#pragma once
// URLs as the web view and the system hand them over: parsing into parts, and the
// application/x-www-form-urlencoded format of query strings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto::util {

struct Url {
  std::string text;    // the URL as given (tabs, line ends and outer blanks removed)
  std::string scheme;  // lower case
  // The host, for URLs with an authority ("scheme://host..."); none for "mailto:", "data:",
  // "about:" and other URLs without one. Lower case for the web schemes.
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;  // only when written in the URL
  std::string path;
  std::optional<std::string> query;     // without the "?"
  std::optional<std::string> fragment;  // without the "#"
};

// Parses an absolute URL; none when it is not one.
std::optional<Url> parse_url(std::string_view text);

// The port, or the scheme's default port for the web schemes (http 80, https 443, ...).
std::optional<std::uint16_t> effective_port(const Url& url);

// The URL's origin as a page there reports it (location.origin): scheme "://" host, and ":" port
// only when the port is not the scheme's default; none for a URL without a host.
std::optional<std::string> origin_text(const Url& url);

// Name/value pairs of a form-urlencoded text, in order: "+" is a space, percent escapes are
// decoded, and the bytes are read as UTF-8 (invalid sequences become U+FFFD).
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view text);

// The decoded value of the first query pair with that name; none when there is no such pair.
std::optional<std::string> first_query_value(const Url& url, std::string_view name);

// The form-urlencoded byte serializer: ASCII letters, digits and "*-._" stay, a space becomes
// "+", every other byte "%XX" with upper-case hexadecimal digits.
std::string form_urlencode(std::string_view bytes);

}  // namespace velto::util
