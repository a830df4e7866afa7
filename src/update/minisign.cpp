#include "update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <vector>

#include "update/mapped_file.hpp"
#include "util/base64.hpp"

namespace velto::update::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// The file's lines without their line ends ("\n", or "\r\n"); a last line end adds no line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> decode(std::string_view line, std::size_t size) {
  auto bytes = util::base64_decode(line);
  if (!bytes || bytes->size() != size) return std::nullopt;
  return bytes;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::copy_n(bytes.begin(), N, out.begin());
}

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

[[nodiscard]] std::expected<void, std::string> check_key_id(const PublicKey& key,
                                                            const Signature& signature) {
  if (!sodium_ready()) return std::unexpected("the signature library cannot start");
  if (signature.key_id != key.key_id)
    return std::unexpected("the update is signed with key " + key_id_text(signature.key_id) +
                           ", not with the update key " + key_id_text(key.key_id));
  return {};
}

// The global signature over the signature and the trusted comment.
[[nodiscard]] std::expected<void, std::string> check_global_signature(const PublicKey& key,
                                                                      const Signature& signature) {
  std::string signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(), bytes_of(signed_comment),
                                  signed_comment.size(), key.key.data()) != 0)
    return std::unexpected("the signature's trusted comment does not verify");
  return {};
}

// The signature over the message (the file, or its hash), then the global signature.
[[nodiscard]] std::expected<void, std::string> check_signatures(const PublicKey& key,
                                                                const Signature& signature,
                                                                const unsigned char* message,
                                                                std::size_t size) {
  if (crypto_sign_verify_detached(signature.signature.data(), message, size, key.key.data()) != 0)
    return std::unexpected("the update's signature does not verify");
  return check_global_signature(key, signature);
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view file) {
  const auto lines = lines_of(file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
    return std::unexpected("invalid update key: expected a comment line and a key line");
  const auto record = decode(lines[1], 2 + 8 + 32);
  if (!record) return std::unexpected("invalid update key: the key line is not a minisign key");
  if (!record->starts_with("Ed")) return std::unexpected("invalid update key: not an Ed25519 key");
  PublicKey key;
  copy_into(key.key_id, std::string_view(*record).substr(2, 8));
  copy_into(key.key, std::string_view(*record).substr(10));
  return key;
}

std::expected<Signature, std::string> parse_signature(std::string_view file) {
  const auto lines = lines_of(file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return std::unexpected("invalid signature: expected four lines with their comments");
  const auto record = decode(lines[1], 2 + 8 + 64);
  const auto global = decode(lines[3], 64);
  if (!record || !global) return std::unexpected("invalid signature: unreadable signature line");
  Signature signature;
  if (record->starts_with("ED"))
    signature.prehashed = true;
  else if (!record->starts_with("Ed"))
    return std::unexpected("invalid signature: unsupported signature algorithm");
  copy_into(signature.key_id, std::string_view(*record).substr(2, 8));
  copy_into(signature.signature, std::string_view(*record).substr(10));
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_into(signature.global_signature, *global);
  return signature;
}

std::string key_id_text(const KeyId& id) {
  // minisign shows the id as a little-endian 64-bit number.
  std::string text;
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", *it);
    text += digits;
  }
  return text;
}

std::expected<void, std::string> verify_trusted_comment(const PublicKey& key,
                                                        const Signature& signature) {
  if (auto checked = check_key_id(key, signature); !checked) return checked;
  return check_global_signature(key, signature);
}

std::expected<void, std::string> verify_file(const PublicKey& key, const Signature& signature,
                                             const std::filesystem::path& file) {
  if (auto checked = check_key_id(key, signature); !checked) return checked;
  if (!signature.prehashed) {
    // The legacy form signs the file itself, which the signature check reads whole: it reads
    // the file mapped, never a copy of it.
    const auto mapped = MappedFile::open(file);
    if (!mapped) return std::unexpected("cannot read the downloaded update: " + mapped.error());
    return check_signatures(key, signature, mapped->bytes().data(), mapped->bytes().size());
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("cannot read the downloaded update");
  // The prehashed form streams: the file never has to fit in memory.
  crypto_generichash_blake2b_state state;
  crypto_generichash_blake2b_init(&state, nullptr, 0, crypto_generichash_blake2b_BYTES_MAX);
  std::vector<char> chunk(1 << 16);
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
    crypto_generichash_blake2b_update(&state, reinterpret_cast<unsigned char*>(chunk.data()),
                                      static_cast<unsigned long long>(in.gcount()));
  if (in.bad()) return std::unexpected("cannot read the downloaded update");
  std::array<unsigned char, crypto_generichash_blake2b_BYTES_MAX> hash{};
  crypto_generichash_blake2b_final(&state, hash.data(), hash.size());
  return check_signatures(key, signature, hash.data(), hash.size());
}

}  // namespace velto::update::minisign
