#pragma once
// The web app's origin in effect: the compiled-in one, or for tests and development the one
// named by VELTO_WEB_ORIGIN, in the same forms the build accepts.
#include <expected>
#include <string>
#include <string_view>

namespace velto::config {

// `text` as a web app origin: "https://host" or "http://127.0.0.1", each with an optional
// port, and nothing else (no path, not even "/", no query, fragment or user name); the error
// says what is wrong.
[[nodiscard]] std::expected<std::string, std::string> parse_web_origin(std::string_view text);

// VELTO_WEB_ORIGIN when it is set and not empty, else kWebOrigin (checked when the build was
// configured); read once. An error when the variable is not an origin of those forms.
[[nodiscard]] const std::expected<std::string, std::string>& web_origin();

}  // namespace velto::config
