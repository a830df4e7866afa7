#include "update/updater.hpp"

#include <cstdlib>

#include "config/app_context.hpp"
#include "platform/installed_program.hpp"
#include "util/base64.hpp"
#include "util/url.hpp"

namespace velto::update {

std::expected<SelfUpdater, std::string> SelfUpdater::from_settings(const util::Json& settings) {
  std::string endpoint;
  if (const char* url = std::getenv("VELTO_UPDATE_URL"); url && *url) {
    endpoint = url;
  } else {
    const auto endpoints = settings.find("endpoints");
    if (endpoints == settings.end() || !endpoints->is_array() || endpoints->empty() ||
        !endpoints->front().is_string())
      return std::unexpected("the updater has no endpoint");
    endpoint = endpoints->front().get<std::string>();
  }
  const auto url = util::parse_url(endpoint);
  if (!url || url->scheme != "https" || !url->host || url->host->empty())
    return std::unexpected("the updater's endpoint is not an https URL: " + endpoint);

  const auto pubkey = settings.find("pubkey");
  if (pubkey == settings.end() || !pubkey->is_string() || pubkey->get<std::string>().empty())
    return std::unexpected("the updater has no public key");
  const auto key_file = util::base64_decode(pubkey->get<std::string>());
  if (!key_file) return std::unexpected("invalid update key: not Base64");
  auto key = minisign::parse_public_key(*key_file);
  if (!key) return std::unexpected(key.error());
  return SelfUpdater(std::move(endpoint), *key);
}

std::expected<Updater, std::string> SelfUpdater::updater() const {
  auto running = config::parse_semver(config::kVersion);
  if (!running) return std::unexpected("the running version is not a semantic version");
  auto program = platform::installed_program();
  if (!program) return std::unexpected(program.error());
  return Updater(endpoint_, key_, std::move(*running), std::move(*program));
}

}  // namespace velto::update
