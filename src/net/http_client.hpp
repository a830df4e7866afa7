#pragma once
// The program's one HTTP client, on libcurl. Every client has a user agent and a total time-out
// per request (from connecting to the end of the response body); proxies come from the
// environment (http_proxy, https_proxy, no_proxy), and servers are judged by the system's
// certificate trust plus, when VELTO_CA_FILE names a PEM file, the authorities in that file.
// Only HTTPS is spoken. A client built while a process-wide TLS configuration is installed uses
// its cipher suites (net/tls_config.hpp). A bearer token is sent as credentials: curl sends it to
// the first host only and never shows it, and no setting of this client turns curl's diagnostics
// on.
//
// Every request names the most bytes of answer body it takes, so that a broken or hostile server
// cannot make the program hold more, and where a redirect may take it: a request that carries a
// credential (a bearer token, or a token in its body) stays with the origin it was sent to.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/tls_config.hpp"
#include "util/json.hpp"

namespace velto::net {

struct ClientSettings {
  std::string user_agent;
  std::chrono::milliseconds total_timeout{0};
};

// Where a redirect may take a request.
enum class Redirects {
  // Only to the same scheme, host and port. A redirect to another origin is not followed: the
  // request fails. The form of every request that carries a credential.
  SameOrigin,
  // To any https URL: for requests that carry no credential.
  AnyHttps,
};

struct Request {
  std::string method;  // "GET", "POST", "DELETE", ...
  std::string url;
  // Sent as "Authorization: Bearer <token>" when present.
  std::optional<std::string> bearer;
  // Sent compact, with the JSON content type, when present; without it neither a body nor a
  // content type is sent.
  std::optional<util::Json> json;
  // The most bytes of answer body taken, whatever the status and wherever the body goes (the
  // response or a sink); a longer body, announced or not, ends the transfer with an error.
  std::size_t body_limit;  // every request names its own: there is no default
  Redirects redirects = Redirects::SameOrigin;
};

struct Response {
  long status = 0;
  std::string body;
  // Header names in lower case; a repeated header keeps its last value.
  std::map<std::string, std::string> headers;
};

// Takes the body of a success answer (2xx) chunk by chunk, with the size the server announced
// when it did; returning false ends the transfer with an error.
using BodySink =
    std::function<bool(std::string_view chunk, std::optional<std::uint64_t> announced)>;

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
  // to connect, a TLS failure, the time-out, a cut-off body, a body over the request's limit or a
  // redirect the request may not follow is an error. Calls on one client
  // are served one at a time; connections are kept for the client's next request.
  [[nodiscard]] std::expected<Response, HttpError> send(const Request& request) const;
  // The same, with the body of a success answer going to the sink instead of Response::body
  // (for downloads too large to hold); the body of any other answer stays in Response::body.
  [[nodiscard]] std::expected<Response, HttpError> send_to(const Request& request,
                                                           const BodySink& sink) const;

  // The process-wide TLS configuration this client was built with; none for the defaults.
  const TlsConfig* tls_config() const;

 private:
  struct Impl;
  explicit HttpClient(std::unique_ptr<Impl> impl);
  [[nodiscard]] std::expected<Response, HttpError> perform(const Request& request,
                                                           const BodySink* sink) const;
  std::unique_ptr<Impl> impl_;
};

// Whether a status is a success: 2xx, 200 to 299 inclusive.
[[nodiscard]] constexpr bool is_success(long status) {
  return status >= 200 && status <= 299;
}

// The standard reason phrase of a status ("Forbidden" for 403); empty for an unknown status.
std::string_view reason_phrase(long status);

// The status as a person reads it: its number and, when it has one, its reason phrase
// ("403 Forbidden").
std::string status_text(long status);

}  // namespace velto::net
