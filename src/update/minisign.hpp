#pragma once
// minisign public keys and signatures (Ed25519), checked with libsodium: the key id must match,
// the signature must verify over the file (or over its BLAKE2b-512 hash in the prehashed form),
// and the global signature must verify over the signature and its trusted comment.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velto::update::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": signs the BLAKE2b-512 hash of the file; "Ed": the file itself
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// A public-key file: an "untrusted comment:" line, then the Base64 key record.
[[nodiscard]] std::expected<PublicKey, std::string> parse_public_key(std::string_view file);

// A signature file: an "untrusted comment:" line, the Base64 signature record, a
// "trusted comment:" line and the Base64 global signature.
[[nodiscard]] std::expected<Signature, std::string> parse_signature(std::string_view file);

// The key id as minisign shows it: 16 upper-case hex digits.
std::string key_id_text(const KeyId& id);

// Checks what the signature decides without its file: the key id against the key, and the global
// signature over the signature and its trusted comment. Once it holds, the trusted comment is the
// key owner's.
[[nodiscard]] std::expected<void, std::string> verify_trusted_comment(const PublicKey& key,
                                                                      const Signature& signature);

// Checks the signature of the file's contents against the key, and all that
// verify_trusted_comment checks.
[[nodiscard]] std::expected<void, std::string> verify_file(const PublicKey& key,
                                                           const Signature& signature,
                                                           const std::filesystem::path& file);

}  // namespace velto::update::minisign
