// An update manifest: JSON text read into a Manifest, then its signature text as the updater
// reads it, and whether the signature's trusted comment names the manifest's version.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/manifest.hpp"
#include "update/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto manifest = velto::update::parse_manifest(text);
  if (!manifest) return 0;
  const auto signature = velto::update::minisign::parse_signature(manifest->signature);
  if (!signature) return 0;
  (void)velto::update::names_version(signature->trusted_comment, manifest->version);
  (void)velto::update::minisign::key_id_text(signature->key_id);
  return 0;
}
