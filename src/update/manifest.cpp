#include "update/manifest.hpp"

#include <algorithm>

#include "util/json.hpp"
#include "util/url.hpp"

namespace velto::update {
namespace {

std::unexpected<std::string> unreadable(std::string_view why) {
  return std::unexpected("unreadable update manifest: " + std::string(why));
}

const std::string* text_field(const util::Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

std::expected<Manifest, std::string> parse_manifest(std::string_view text) {
  const auto json = util::parse_json(text);
  if (!json || !json->is_object()) return unreadable("not a JSON object");
  Manifest manifest;
  const auto* version = text_field(*json, "version");
  const auto* url = text_field(*json, "url");
  const auto* signature = text_field(*json, "signature");
  if (!version) return unreadable("\"version\" is missing or not text");
  if (!url) return unreadable("\"url\" is missing or not text");
  if (!signature || signature->empty()) return unreadable("\"signature\" is missing or empty");
  auto semver = config::parse_semver(*version);
  if (!semver) return unreadable("\"version\": " + semver.error());
  const auto parsed_url = util::parse_url(*url);
  if (!parsed_url || parsed_url->scheme != "https" || !parsed_url->host ||
      parsed_url->host->empty())
    return unreadable("\"url\" is not an https URL");
  return Manifest{*version, *semver, *url, *signature};
}

bool names_version(std::string_view trusted_comment, std::string_view version) {
  constexpr std::string_view kBlanks = " \t";
  while (!trusted_comment.empty()) {
    const auto start = trusted_comment.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) break;
    trusted_comment.remove_prefix(start);
    const auto end = std::min(trusted_comment.find_first_of(kBlanks), trusted_comment.size());
    if (trusted_comment.substr(0, end) == version) return true;
    trusted_comment.remove_prefix(end);
  }
  return false;
}

}  // namespace velto::update
