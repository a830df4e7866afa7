#pragma once
// Semantic versions (major.minor.patch, optional pre-release and build metadata).
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velto::config {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // dot-separated identifiers after "-", empty when none
  std::string build;  // dot-separated identifiers after "+", empty when none

  bool operator==(const SemVer&) const = default;
};

// Parses the text; the error names what is wrong with it.
[[nodiscard]] std::expected<SemVer, std::string> parse_semver(std::string_view text);

std::string to_string(const SemVer& version);

// Precedence: major, minor and patch as numbers; a pre-release ranks below its release, and
// pre-release identifiers compare one by one (numbers as numbers, below any text; text in ASCII
// order; a shorter list first when all before are equal). Build metadata is ignored.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

}  // namespace velto::config
