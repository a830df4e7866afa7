#pragma once
// The service's secrets: sign-in codes, tokens and the console's key are 32 random bytes in
// URL-safe Base64, and are compared in constant time.
#include <string>
#include <string_view>

namespace velto::devservice {

// 32 bytes from the system's secure random generator, base64url without padding (43
// characters). Ends the process when there is no secure randomness: no secret can be made.
std::string random_secret();

// Whether the two texts are equal, taking the same time whatever their bytes are.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace velto::devservice
