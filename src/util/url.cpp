#include "util/url.hpp"

#include <curl/curl.h>

#include <array>
#include <charconv>
#include <memory>

#include "util/text.hpp"

namespace velto::util {
namespace {

constexpr bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
constexpr char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string lower_ascii(std::string text) {
  for (char& c : text) c = lower(c);
  return text;
}

struct DefaultPort {
  std::string_view scheme;
  std::uint16_t port;
};
// The schemes whose hosts are case-insensitive domains, with their default ports.
constexpr std::array<DefaultPort, 5> kWebSchemes{
    {{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}}};

bool is_web_scheme(std::string_view scheme) {
  for (const auto& s : kWebSchemes)
    if (s.scheme == scheme) return true;
  return scheme == "file";
}

// Leading and trailing C0 controls and spaces go; tabs and line ends anywhere go.
std::string preprocess(std::string_view text) {
  const auto outer = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && outer(text.front())) text.remove_prefix(1);
  while (!text.empty() && outer(text.back())) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  return out;
}

struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlFree {
  void operator()(char* p) const { curl_free(p); }
};

std::optional<std::string> curl_part(CURLU* u, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(u, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::unique_ptr<char, CurlFree> owned(raw);
  return std::string(owned.get());
}

// A URL with an authority, parsed by libcurl.
bool parse_hierarchical(Url& url) {
  std::unique_ptr<CURLU, CurlUrlDeleter> u(curl_url());
  if (!u) return false;
  if (curl_url_set(u.get(), CURLUPART_URL, url.text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return false;
  url.host = curl_part(u.get(), CURLUPART_HOST);
  if (url.host && is_web_scheme(url.scheme)) url.host = lower_ascii(*url.host);
  if (auto port = curl_part(u.get(), CURLUPART_PORT)) {
    std::uint16_t value = 0;
    const auto* end = port->data() + port->size();
    auto [ptr, ec] = std::from_chars(port->data(), end, value);
    if (ec != std::errc() || ptr != end) return false;
    url.port = value;
  }
  url.path = curl_part(u.get(), CURLUPART_PATH).value_or("/");
  url.query = curl_part(u.get(), CURLUPART_QUERY);
  url.fragment = curl_part(u.get(), CURLUPART_FRAGMENT);
  return true;
}

// A URL without an authority ("mailto:x", "data:...", "blob:https://..."): its path runs up to
// the query or fragment.
void parse_opaque(Url& url, std::string_view rest) {
  const auto hash = rest.find('#');
  if (hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  const auto question = rest.find('?');
  if (question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  url.path = std::string(rest);
}

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  return decode_lossy(bytes);
}

}  // namespace

std::optional<Url> parse_url(std::string_view text) {
  Url url;
  url.text = preprocess(text);
  const std::string_view whole = url.text;
  const auto colon = whole.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(whole[0])) return std::nullopt;
  for (char c : whole.substr(0, colon))
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  url.scheme = lower_ascii(std::string(whole.substr(0, colon)));
  const std::string_view rest = whole.substr(colon + 1);
  if (rest.starts_with("//")) {
    if (!parse_hierarchical(url)) return std::nullopt;
  } else if (is_web_scheme(url.scheme)) {
    // Web URLs always carry an authority; anything else is not one we can trust to read.
    return std::nullopt;
  } else {
    parse_opaque(url, rest);
  }
  return url;
}

std::optional<std::uint16_t> effective_port(const Url& url) {
  if (url.port) return url.port;
  for (const auto& s : kWebSchemes)
    if (s.scheme == url.scheme) return s.port;
  return std::nullopt;
}

std::optional<std::string> origin_text(const Url& url) {
  if (!url.host) return std::nullopt;
  std::string text = url.scheme + "://" + *url.host;
  Url bare = url;
  bare.port.reset();
  if (url.port && url.port != effective_port(bare)) text += ":" + std::to_string(*url.port);
  return text;
}

std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!text.empty()) {
    const auto amp = text.find('&');
    const std::string_view sequence = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (sequence.empty()) continue;
    const auto eq = sequence.find('=');
    const std::string_view name = sequence.substr(0, eq);
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view() : sequence.substr(eq + 1);
    pairs.emplace_back(form_decode(name), form_decode(value));
  }
  return pairs;
}

std::optional<std::string> first_query_value(const Url& url, std::string_view name) {
  if (!url.query) return std::nullopt;
  for (auto& [key, value] : parse_form_urlencoded(*url.query))
    if (key == name) return std::move(value);
  return std::nullopt;
}

std::string form_urlencode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    if (is_alpha(c) || is_digit(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      const auto b = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  return out;
}

}  // namespace velto::util
