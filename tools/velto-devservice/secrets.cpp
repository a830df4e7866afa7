#include "secrets.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdlib>

#include "util/base64.hpp"

namespace velto::devservice {

std::string random_secret() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();
  return util::base64url_encode(
      std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

bool same_secret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace velto::devservice
