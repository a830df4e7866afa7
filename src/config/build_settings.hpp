#pragma once
// The compiled-in settings: the product's name and version, its identifier and URL scheme, and
// the hosts it talks to (set at configure time, see the top-level CMakeLists.txt).
#include <string_view>

namespace velto::config {

inline constexpr std::string_view kProductName = "Velto AI";
inline constexpr std::string_view kVersion = VELTO_VERSION;
// Reverse-domain identifier; it also names the application data folder.
inline constexpr std::string_view kIdentifier = VELTO_IDENTIFIER;
inline constexpr std::string_view kUpdateHost = VELTO_UPDATE_HOST;
// Host of the service's device API.
inline constexpr std::string_view kApiHost = VELTO_API_HOST;
// The web app origin ("https://host", or "http://127.0.0.1:port" for the development service;
// no path, no trailing slash).
inline constexpr std::string_view kWebOrigin = VELTO_WEB_ORIGIN;
inline constexpr std::string_view kScheme = "velto";

}  // namespace velto::config
