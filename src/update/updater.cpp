#include "update/updater.hpp"

#include <chrono>
#include <cstdlib>

#include "config/app_context.hpp"
#include "config/user_agent.hpp"
#include "net/http_client.hpp"
#include "platform/installed_program.hpp"
#include "update/install.hpp"
#include "util/atomic_file.hpp"
#include "util/base64.hpp"
#include "util/url.hpp"

namespace velto::update {
namespace {

using namespace std::chrono_literals;

constexpr auto kManifestTimeout = 30s;
// A whole program over a slow line.
constexpr auto kDownloadTimeout = 30min;

std::expected<net::HttpClient, std::string> client(std::chrono::milliseconds timeout) {
  auto built = net::HttpClient::build({config::user_agent(), timeout});
  if (!built) return std::unexpected(built.error().text);
  return std::move(*built);
}

std::string status_error(std::string_view what, long status) {
  return std::string(what) + " answered with HTTP " + net::status_text(status);
}

}  // namespace

std::expected<std::optional<Update>, std::string> Updater::check() const {
  // A run that was killed during its download left its temporary file beside the program.
  util::remove_left_siblings(program_);
  // Before the self-updater's first request: clients built from now on use this configuration,
  // unless one was installed before.
  net::install_tls_config(net::default_tls_config());
  const auto http = client(kManifestTimeout);
  if (!http) return std::unexpected(http.error());
  const auto response = http->send({.method = "GET",
                                    .url = endpoint_,
                                    .bearer = std::nullopt,
                                    .json = std::nullopt,
                                    .body_limit = kManifestLimit,
                                    .redirects = net::Redirects::AnyHttps});
  if (!response) return std::unexpected(response.error().text);
  if (!net::is_success(response->status))
    return std::unexpected(status_error("the update manifest", response->status));
  auto manifest = parse_manifest(response->body);
  if (!manifest) return std::unexpected(manifest.error());
  if (config::compare_precedence(manifest->semver, running_) <= 0) return std::nullopt;
  return Update(std::move(*manifest), key_, program_, download_limit_);
}

std::expected<void, std::string> Update::download_and_install(const OnChunk& on_chunk,
                                                              const OnFinished& on_finished) const {
  const auto signature = minisign::parse_signature(manifest_.signature);
  if (!signature) return std::unexpected(signature.error());
  // What the signature alone decides is checked before a byte is downloaded: a manifest that
  // another key signed, or whose trusted comment is forged or names another version, costs no
  // download and leaves nothing beside the program.
  if (auto verified = minisign::verify_trusted_comment(key_, *signature); !verified)
    return verified;
  // Only now is the trusted comment known to be the key owner's.
  if (!names_version(signature->trusted_comment, manifest_.version))
    return std::unexpected("the signature's trusted comment does not name version " +
                           manifest_.version);
  const auto download = [&](util::SiblingFile& file) -> std::expected<void, std::string> {
    const auto http = client(kDownloadTimeout);
    if (!http) return std::unexpected(http.error());
    std::uint64_t received = 0;
    std::string write_error;
    const auto response =
        http->send_to({.method = "GET",
                       .url = manifest_.url,
                       .bearer = std::nullopt,
                       .json = std::nullopt,
                       .body_limit = download_limit_,
                       .redirects = net::Redirects::AnyHttps},
                      [&](std::string_view chunk, std::optional<std::uint64_t> total) {
                        if (auto written = file.write(chunk); !written) {
                          write_error = written.error();
                          return false;
                        }
                        received += chunk.size();
                        on_chunk(received, total);
                        return true;
                      });
    if (!write_error.empty()) return std::unexpected("cannot write the update: " + write_error);
    if (!response) return std::unexpected(response.error().text);
    if (!net::is_success(response->status))
      return std::unexpected(status_error("the update download", response->status));
    on_finished();
    return {};
  };
  const auto verify = [&](const std::filesystem::path& file) {
    return minisign::verify_file(key_, *signature, file);
  };
  return install_verified(program_, download, verify);
}

std::expected<UpdaterSettings, std::string> read_settings(const util::Json& settings) {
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
  return UpdaterSettings{std::move(endpoint), *key};
}

std::expected<Updater, std::string> SelfUpdater::updater() const {
  if (!settings_) return std::unexpected(settings_.error());
  auto running = config::parse_semver(config::kVersion);
  if (!running) return std::unexpected("the running version is not a semantic version");
  auto program = platform::installed_program::path();
  if (!program) return std::unexpected(program.error());
  return Updater(settings_->endpoint, settings_->key, std::move(*running), std::move(*program));
}

}  // namespace velto::update
