#pragma once
// The update manifest: a JSON object naming the newest version, where its program is downloaded
// from and the minisign signature of that download. Other keys are ignored.
//   {"version": "0.3.0", "url": "https://.../velto-desktop", "signature": "untrusted comment: ..."}
#include <expected>
#include <string>
#include <string_view>

#include "config/semver.hpp"

namespace velto::update {

struct Manifest {
  std::string version;  // as written, a semantic version
  config::SemVer semver;
  std::string url;        // https
  std::string signature;  // the text of the minisign signature file
};

[[nodiscard]] std::expected<Manifest, std::string> parse_manifest(std::string_view text);

// Whether a signature's trusted comment binds its file to the manifest's version: one of the
// comment's words (split at spaces and tabs) is exactly the version as the manifest writes it.
// The signature covers the file only, so without this a manifest could offer an older signed
// program under a newer version number.
[[nodiscard]] bool names_version(std::string_view trusted_comment, std::string_view version);

}  // namespace velto::update
