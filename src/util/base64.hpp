#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace velto::util {

// Standard alphabet with padding.
std::string base64_encode(std::string_view bytes);
// URL-safe alphabet ("-" and "_") without padding.
std::string base64url_encode(std::string_view bytes);
// Decodes the standard alphabet with padding; none for malformed input.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace velto::util
