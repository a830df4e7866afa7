// The minisign texts the updater reads: the same bytes as a public-key file (the compiled-in
// update key) and as a signature file (from the manifest).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/manifest.hpp"
#include "update/minisign.hpp"

namespace minisign = velto::update::minisign;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto key = minisign::parse_public_key(text)) (void)minisign::key_id_text(key->key_id);
  if (const auto signature = minisign::parse_signature(text)) {
    (void)minisign::key_id_text(signature->key_id);
    (void)velto::update::names_version(signature->trusted_comment, "0.3.0");
  }
  return 0;
}
