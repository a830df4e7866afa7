#pragma once
// The program's one HTTP client, on libcurl. Every client has a user agent and a total time-out
// per request (from connecting to the end of the response body); proxies come from the
// environment (http_proxy, https_proxy, no_proxy), and servers are judged by the system's
// certificate trust plus, when VELTO_CA_FILE names a PEM file, the authorities in that file.
// Only HTTPS is spoken. A bearer token is sent as credentials: curl sends it to the first host
// only and never shows it, and no setting of this client turns curl's diagnostics on.
#include <chrono>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.hpp"

namespace velto::net {

struct ClientSettings {
  std::string user_agent;
  std::chrono::milliseconds total_timeout{0};
};

struct Request {
  std::string method;  // "GET", "POST", "DELETE", ...
  std::string url;
  // Sent as "Authorization: Bearer <token>" when present.
  std::optional<std::string> bearer;
  // Sent compact, with the JSON content type, when present; without it no body is sent.
  std::optional<util::Json> json;
};

struct Response {
  long status = 0;
  std::string body;
  // Header names in lower case; a repeated header keeps its last value.
  std::map<std::string, std::string> headers;
};

// What went wrong when no answer arrived: curl's description of the failure.
struct HttpError {
  std::string text;
};

class HttpClient {
 public:
  // Builds a client; fails only when libcurl cannot start a transfer handle.
  [[nodiscard]] static std::expected<HttpClient, HttpError> build(ClientSettings settings);

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // Sends the request and waits for the whole answer. Any final status is an answer; a failure
  // to connect, a TLS failure, the time-out or a cut-off body is an error. Calls on one client
  // are served one at a time; connections are kept for the client's next request.
  [[nodiscard]] std::expected<Response, HttpError> send(const Request& request) const;

 private:
  struct Impl;
  explicit HttpClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The standard reason phrase of a status ("Forbidden" for 403); empty for an unknown status.
std::string_view reason_phrase(long status);

}  // namespace velto::net
