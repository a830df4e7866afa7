#pragma once
// The web app's origin in effect: the compiled-in one, or for tests and development the one
// named by VELTO_WEB_ORIGIN, in the same forms the build accepts.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velto::config {

// `text` as a web app origin: "https://host" or "http://127.0.0.1", each with an optional
// port, and nothing else (no path, not even "/", no query, fragment or user name); the error
// says what is wrong.
[[nodiscard]] std::expected<std::string, std::string> parse_web_origin(std::string_view text);

// VELTO_WEB_ORIGIN when it is set, not empty and an origin of those forms, else kWebOrigin
// (checked when the build was configured); read once.
[[nodiscard]] const std::string& web_origin();

// Why VELTO_WEB_ORIGIN cannot be used; none when it is unset or usable. Building the main window
// fails with it, so a program that started never runs with the compiled-in origin in its place.
[[nodiscard]] const std::optional<std::string>& web_origin_error();

}  // namespace velto::config
