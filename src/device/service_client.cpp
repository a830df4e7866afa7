#include "device/service_client.hpp"

#include <cstdlib>

#include "config/build_settings.hpp"
#include "config/user_agent.hpp"
#include "runtime/runtime.hpp"
#include "util/log_line.hpp"

namespace velto::device {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

std::string path_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  // "." and ".." would still name another path as whole segments.
  if (out == "." || out == "..") {
    std::string dots;
    for (std::size_t i = 0; i < out.size(); ++i) dots += "%2E";
    return dots;
  }
  return out;
}

}  // namespace

std::string base_url() {
  if (const char* base = std::getenv("VELTO_API_BASE"); base != nullptr && *base != '\0')
    return base;
  return "https://" + std::string(config::kApiHost) + "/api/v1";
}

std::string api_url(std::string_view path) {
  return base_url() + std::string(path);
}

std::string device_url(std::string_view device_id, std::string_view rest) {
  return api_url("/devices/" + path_segment(device_id) + std::string(rest));
}

std::expected<net::HttpClient, net::HttpError> client(std::chrono::milliseconds timeout) {
  auto built = net::HttpClient::build({config::user_agent(), timeout});
  if (!built) util::log_line("device", "gagal bikin klien http: " + built.error().text);
  return built;
}

util::Json unwrap_data(util::Json&& value) {
  if (value.is_object() && value.contains("success") && value.contains("data"))
    return std::move(value["data"]);
  return std::move(value);
}

std::expected<Tokens, std::string> read_tokens(std::string_view body) {
  auto parsed = util::parse_json(body);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const util::Json data = unwrap_data(std::move(*parsed));
  return Tokens{util::text_member(data, "accessToken"), util::text_member(data, "refreshToken")};
}

void notify(const AppHandle& app, std::string title, std::string body) {
  runtime::post_blocking([app, title = std::move(title), body = std::move(body)] {
    (void)app.show_dialog_blocking({title, body, platform::DialogKind::Info, {}});
  });
}

}  // namespace velto::device
