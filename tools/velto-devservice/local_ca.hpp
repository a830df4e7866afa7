#pragma once
// A certificate authority of this machine's own and a server certificate it issues for
// 127.0.0.1 and localhost, as PEM files. The authority may vouch for those two names only, so a
// program told to trust its file trusts nothing else through it.
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace velto::devservice {

struct LocalCaFiles {
  std::filesystem::path ca;    // the authority's certificate
  std::filesystem::path cert;  // the server's certificate
  std::filesystem::path key;   // the server's private key (owner only)
};

// Makes a fresh authority and server identity in `dir` (created when missing), the server's
// certificate valid for `lifetime`. The authority's own key is not kept.
[[nodiscard]] std::expected<LocalCaFiles, std::string> make_local_ca(
    const std::filesystem::path& dir, std::chrono::hours lifetime);

// The files kept in `dir`: used as they are while they can be read and the server certificate
// is valid for at least another day, made afresh otherwise.
[[nodiscard]] std::expected<LocalCaFiles, std::string> ensure_local_ca(
    const std::filesystem::path& dir);

}  // namespace velto::devservice
