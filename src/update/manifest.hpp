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

}  // namespace velto::update
