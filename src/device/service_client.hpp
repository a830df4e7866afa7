#pragma once
// The Device link's side of the service's device API: the base URL, the client every request is
// sent with, the response envelope and the dialogs that tell the user an outcome.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.hpp"
#include "runtime/app_handle.hpp"
#include "util/json.hpp"

namespace velto::device {

// Total time-outs of the device API's requests, each named after what it bounds.
inline constexpr std::chrono::seconds kPairingTimeout{20};  // code exchange and registration
inline constexpr std::chrono::seconds kPollTimeout{45};
inline constexpr std::chrono::seconds kRenewalTimeout{20};
inline constexpr std::chrono::seconds kResultTimeout{20};
inline constexpr std::chrono::seconds kUnregisterTimeout{10};

// The most bytes of answer body taken from the device API. A poll's answer can carry a command
// with a file's whole content (up to 1,000,000 bytes, which JSON escaping makes at most six times
// longer); every other answer holds a few tokens or nothing.
inline constexpr std::size_t kPollAnswerLimit = 8 * 1024 * 1024;
inline constexpr std::size_t kServiceAnswerLimit = 256 * 1024;

// "https://<API host>/api/v1"; VELTO_API_BASE, when set, replaces it whole (tests and
// development only).
std::string base_url();

// The URL of a path of the device API. A device id goes in as one path segment: the id is used
// as it stands, except that a byte outside the characters a path segment may hold unescaped is
// percent-encoded, so a stored id can never reach another path.
std::string api_url(std::string_view path);
std::string device_url(std::string_view device_id, std::string_view rest = {});

// A client with that total time-out and the device API's user agent. A client that cannot be
// built is an internal fault: its error is written to standard error here, and the caller only
// stops.
[[nodiscard]] std::expected<net::HttpClient, net::HttpError> client(
    std::chrono::milliseconds timeout);

// The value under "data" when `value` is an object holding both "success" and "data"; else the
// value unchanged. Moved, never copied.
util::Json unwrap_data(util::Json&& value);

// The tokens that a code exchange's or a token renewal's answer carries: its "accessToken" and
// "refreshToken" after unwrap_data, each none when missing or not text.
struct Tokens {
  std::optional<std::string> access_token;
  std::optional<std::string> refresh_token;
};
// Reads them from the answer's body; the error says why the body is unreadable, to follow "is".
[[nodiscard]] std::expected<Tokens, std::string> read_tokens(std::string_view body);

// Shows an information dialog with the single button OK on the blocking pool; returns at once.
void notify(const AppHandle& app, std::string title, std::string body);

}  // namespace velto::device
