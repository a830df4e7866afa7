#pragma once
// The self-updater: its settings from the compiled-in configuration, the check of the update
// manifest, and the download and installation of a newer signed program in place of the
// installed one. Every failure carries a text.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "config/semver.hpp"
#include "update/manifest.hpp"
#include "update/minisign.hpp"
#include "util/json.hpp"

namespace velto::update {

// The most bytes of answer the updater takes. The manifest holds a version, an address and a
// signature: a few hundred bytes. The program is tens of MB; an update many times its size is
// not one. Past either, the transfer ends as a failed request.
inline constexpr std::size_t kManifestLimit = 256 * 1024;
inline constexpr std::size_t kDownloadLimit = 512 * 1024 * 1024;

// Progress of a download: the bytes received so far and the total, when the server names it.
using OnChunk = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;
using OnFinished = std::function<void()>;

// A newer version offered by the manifest.
class Update {
 public:
  Update(Manifest manifest, minisign::PublicKey key, std::filesystem::path program,
         std::size_t download_limit)
      : manifest_(std::move(manifest)),
        key_(key),
        program_(std::move(program)),
        download_limit_(download_limit) {}

  // The version text the manifest offers.
  const std::string& version() const { return manifest_.version; }

  // First checks what the manifest's signature alone decides: that it is made with the update
  // key, that its trusted comment verifies and that it names the offered version. Only then
  // downloads the new program beside the installed one and, once the signature verifies over it,
  // puts it in the installed program's place.
  [[nodiscard]] std::expected<void, std::string> download_and_install(
      const OnChunk& on_chunk, const OnFinished& on_finished) const;

 private:
  Manifest manifest_;
  minisign::PublicKey key_;
  std::filesystem::path program_;
  std::size_t download_limit_;
};

class Updater {
 public:
  // `program` is the installed program that an update replaces; a download larger than
  // `download_limit` bytes is a failed download.
  Updater(std::string endpoint, minisign::PublicKey key, config::SemVer running,
          std::filesystem::path program, std::size_t download_limit = kDownloadLimit)
      : endpoint_(std::move(endpoint)),
        key_(key),
        running_(std::move(running)),
        program_(std::move(program)),
        download_limit_(download_limit) {}

  // First removes the temporary files that a killed run left beside the program, then fetches
  // the manifest: an update when it offers a version newer than the running one, none
  // otherwise. Fails on network errors, a non-success answer or an unreadable manifest.
  [[nodiscard]] std::expected<std::optional<Update>, std::string> check() const;

 private:
  std::string endpoint_;
  minisign::PublicKey key_;
  config::SemVer running_;
  std::filesystem::path program_;
  std::size_t download_limit_;
};

// The self-updater's settings: where the manifest is and the key updates are signed with.
struct UpdaterSettings {
  std::string endpoint;
  minisign::PublicKey key;
};

// Reads the "updater" settings: the first of "endpoints" (replaced by VELTO_UPDATE_URL when that
// is set) and "pubkey", the Base64 text of a minisign public-key file. Fails when either is
// missing, the endpoint is not an https URL or the key does not parse.
[[nodiscard]] std::expected<UpdaterSettings, std::string> read_settings(const util::Json& settings);

// The self-updater, registered on the application in the setup step. Settings that cannot be
// used do not stop the registration: they are the error of obtaining the updater, which the
// update task reports.
class SelfUpdater {
 public:
  [[nodiscard]] static SelfUpdater from_settings(const util::Json& settings) {
    return SelfUpdater(read_settings(settings));
  }

  // The updater for the running program, replacing the file it was started from.
  [[nodiscard]] std::expected<Updater, std::string> updater() const;

 private:
  explicit SelfUpdater(std::expected<UpdaterSettings, std::string> settings)
      : settings_(std::move(settings)) {}

  std::expected<UpdaterSettings, std::string> settings_;
};

}  // namespace velto::update
