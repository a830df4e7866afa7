#include "config/semver.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>
#include <vector>

namespace velto::config {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = text.find(sep);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

[[nodiscard]] std::expected<std::uint64_t, std::string> number(std::string_view part,
                                                               std::string_view what) {
  if (!is_digits(part)) return std::unexpected("invalid " + std::string(what) + " version number");
  if (part.size() > 1 && part.front() == '0')
    return std::unexpected("invalid leading zero in " + std::string(what) + " version number");
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size())
    return std::unexpected("value of " + std::string(what) + " version number exceeds u64");
  return value;
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  if (text.empty()) return std::unexpected("empty string, expected a semver version");
  SemVer version;
  std::string_view core = text;
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    auto build = core.substr(plus + 1);
    for (auto id : split(build, '.'))
      if (!is_identifier(id)) return std::unexpected("invalid build metadata");
    version.build = std::string(build);
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    auto pre = core.substr(dash + 1);
    for (auto id : split(pre, '.')) {
      if (!is_identifier(id)) return std::unexpected("invalid pre-release identifier");
      if (is_digits(id) && id.size() > 1 && id.front() == '0')
        return std::unexpected("invalid leading zero in pre-release identifier");
    }
    version.pre = std::string(pre);
    core = core.substr(0, dash);
  }
  auto parts = split(core, '.');
  if (parts.size() != 3) return std::unexpected("expected major.minor.patch");
  auto major = number(parts[0], "major");
  if (!major) return std::unexpected(major.error());
  auto minor = number(parts[1], "minor");
  if (!minor) return std::unexpected(minor.error());
  auto patch = number(parts[2], "patch");
  if (!patch) return std::unexpected(patch.error());
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::string to_string(const SemVer& v) {
  auto text =
      std::to_string(v.major) + '.' + std::to_string(v.minor) + '.' + std::to_string(v.patch);
  if (!v.pre.empty()) text += '-' + v.pre;
  if (!v.build.empty()) text += '+' + v.build;
  return text;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0)
    return c;
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() <=> b.pre.empty();
  const auto left = split(a.pre, '.');
  const auto right = split(b.pre, '.');
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    const bool left_number = is_digits(left[i]);
    const bool right_number = is_digits(right[i]);
    if (left_number != right_number) return right_number <=> left_number;
    // Numbers have no leading zeros, so the longer one is the larger.
    if (left_number && left[i].size() != right[i].size()) return left[i].size() <=> right[i].size();
    if (auto c = left[i] <=> right[i]; c != 0) return c;
  }
  return left.size() <=> right.size();
}

}  // namespace velto::config
