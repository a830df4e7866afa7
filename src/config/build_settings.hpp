#pragma once
// The compiled-in settings: the product's name and version, its identifier and URL scheme, and
// the hosts it talks to. The hosts, the identifier and the version are set at configure time
// (see src/config/config.cmake) and defined in build_settings.cpp, the one unit that a program
// with settings of its own (the development program) compiles again; the rest of the code is
// shared.
#include <string_view>

namespace velto::config {

inline constexpr std::string_view kProductName = "Velto AI";
extern const std::string_view kVersion;
// Reverse-domain identifier; it also names the application data folder.
extern const std::string_view kIdentifier;
extern const std::string_view kUpdateHost;
// Host of the service's device API.
extern const std::string_view kApiHost;
// The web app origin ("https://host", or "http://127.0.0.1:port" for the development service;
// no path, no trailing slash).
extern const std::string_view kWebOrigin;
inline constexpr std::string_view kScheme = "velto";

}  // namespace velto::config
