#pragma once
// SHA-256 digests: as raw bytes, and as lower-case hexadecimal text.
#include <string>
#include <string_view>

namespace velto::util {

// The 32 bytes of the SHA-256 digest of `bytes`.
std::string sha256(std::string_view bytes);
// The same digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace velto::util
