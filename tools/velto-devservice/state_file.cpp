#include "state_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <set>

#include "platform/unique_fd.hpp"
#include "util/atomic_file.hpp"
#include "util/base64.hpp"
#include "util/json.hpp"
#include "util/os_error.hpp"
#include "util/stored_file.hpp"

namespace velto::devservice {
namespace {

using util::Json;
using util::text_member;

// Times in the file are milliseconds since the Unix epoch, as JSON's exact integers.
constexpr std::int64_t kLatestTime = std::int64_t{1} << 53;
constexpr std::size_t kDigestBytes = 32;  // SHA-256

std::unexpected<std::string> wrong_shape(const std::string& where) {
  return std::unexpected("has the wrong shape (" + where + ")");
}

std::optional<std::int64_t> time_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned())
    return it->get<std::uint64_t>() <= static_cast<std::uint64_t>(kLatestTime)
               ? std::optional(static_cast<std::int64_t>(it->get<std::uint64_t>()))
               : std::nullopt;
  const auto value = it->get<std::int64_t>();
  return value >= 0 && value <= kLatestTime ? std::optional(value) : std::nullopt;
}

std::optional<std::string> digest_member(const Json& object, const char* key) {
  const auto text = text_member(object, key);
  if (!text) return std::nullopt;
  auto digest = util::base64_decode(*text);
  return digest && digest->size() == kDigestBytes ? digest : std::nullopt;
}

std::expected<KeptState, std::string> kept_state_from(const Json& file) {
  if (!file.is_object()) return wrong_shape("not an object");
  const auto version = file.find("version");
  if (version == file.end() || !version->is_number_integer())
    return std::unexpected("has no version");
  if (*version != kStateFileVersion)
    return std::unexpected("is of version " + version->dump() + ", not " +
                           std::to_string(kStateFileVersion));
  const auto devices = file.find("devices");
  const auto sessions = file.find("sessions");
  const auto next = time_member(file, "nextCommand");
  if (devices == file.end() || !devices->is_array()) return wrong_shape("devices");
  if (sessions == file.end() || !sessions->is_array()) return wrong_shape("sessions");
  if (!next || *next < 1) return wrong_shape("nextCommand");

  KeptState kept;
  kept.next_command = static_cast<std::uint64_t>(*next);
  std::set<std::string, std::less<>> ids;
  for (std::size_t i = 0; i < devices->size(); ++i) {
    const Json& entry = (*devices)[i];
    const std::string where = "devices[" + std::to_string(i) + "]";
    if (!entry.is_object()) return wrong_shape(where);
    auto id = text_member(entry, "deviceId");
    auto name = text_member(entry, "name");
    auto platform = text_member(entry, "platform");
    auto version_text = text_member(entry, "appVersion");
    const auto registered = time_member(entry, "registeredAt");
    const auto polled = time_member(entry, "lastPollAt");
    if (!id || id->empty() || !name || !platform || !version_text || !registered || !polled ||
        !ids.insert(*id).second)
      return wrong_shape(where);
    DeviceRecord device;
    device.info = {std::move(*id), std::move(*name), std::move(*platform),
                   std::move(*version_text)};
    device.registered_at = *registered;
    device.last_poll_at = *polled;
    kept.devices.push_back(std::move(device));
  }
  for (std::size_t i = 0; i < sessions->size(); ++i) {
    const Json& entry = (*sessions)[i];
    const std::string where = "sessions[" + std::to_string(i) + "]";
    if (!entry.is_object()) return wrong_shape(where);
    auto access = digest_member(entry, "accessDigest");
    auto refresh = digest_member(entry, "refreshDigest");
    const auto expires = time_member(entry, "accessExpiresAt");
    auto device = text_member(entry, "deviceId");
    if (!access || !refresh || !expires || !device || !ids.contains(*device))
      return wrong_shape(where);
    kept.sessions.push_back(
        {std::move(*access), std::move(*refresh), *expires, std::move(*device)});
  }
  return kept;
}

Json to_file_json(const KeptState& kept) {
  Json devices = Json::array();
  for (const auto& device : kept.devices)
    devices.push_back({{"deviceId", device.info.id},
                       {"name", device.info.name},
                       {"platform", device.info.platform},
                       {"appVersion", device.info.app_version},
                       {"registeredAt", device.registered_at},
                       {"lastPollAt", device.last_poll_at}});
  Json sessions = Json::array();
  for (const auto& session : kept.sessions)
    sessions.push_back({{"accessDigest", util::base64_encode(session.access_digest)},
                        {"refreshDigest", util::base64_encode(session.refresh_digest)},
                        {"accessExpiresAt", session.access_expires_at},
                        {"deviceId", session.device_id}});
  return {{"version", kStateFileVersion},
          {"nextCommand", kept.next_command},
          {"devices", std::move(devices)},
          {"sessions", std::move(sessions)}};
}

// "20250314T092653Z"
std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts));
}

}  // namespace

std::expected<void, std::string> prepare_data_folder(const std::filesystem::path& dir) {
  std::error_code error;
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), error);
  if (error)
    return std::unexpected("cannot make " + dir.parent_path().string() + ": " + error.message());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected("cannot make " + dir.string() + ": " + util::os_error_text(errno));
  // The folder holds the server's key and the state: it must be a folder of the user's own,
  // reached without following a link, or another user could read or replace what is kept.
  const auto refused = [&](const std::string& why) {
    return std::unexpected("the data folder " + dir.string() + " " + why +
                           "; choose a folder of your own with --data-dir");
  };
  const platform::UniqueFd folder(
      ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) {
    const int failure = errno;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return refused("is a symbolic link");
    if (failure == ENOTDIR) return refused("is not a folder");
    return std::unexpected("cannot use " + dir.string() + ": " + util::os_error_text(failure));
  }
  struct stat st {};
  if (::fstat(folder.get(), &st) != 0)
    return std::unexpected("cannot use " + dir.string() + ": " + util::os_error_text(errno));
  if (st.st_uid != ::geteuid()) return refused("belongs to another user");
  // A folder of the user's own that others may enter is closed to them.
  if ((st.st_mode & 077) != 0 && ::fchmod(folder.get(), 0700) != 0)
    return std::unexpected("cannot close " + dir.string() +
                           " to others: " + util::os_error_text(errno));
  return {};
}

std::expected<std::optional<KeptState>, std::string> StateFile::load() const {
  // Siblings of a save that a killed service left behind.
  util::remove_left_siblings(path_);
  struct stat st {};
  if (::lstat(path_.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected("cannot be read: " + util::os_error_text(errno));
  }
  if (!S_ISREG(st.st_mode)) return std::unexpected("is not a regular file");
  if (st.st_uid != ::geteuid()) return std::unexpected("belongs to another user");
  const auto bytes = util::read_stored_file(path_);
  if (!bytes) return std::unexpected("cannot be read: " + bytes.error());
  const auto json = util::parse_json(*bytes);
  if (!json) return std::unexpected("is " + json.error());
  auto kept = kept_state_from(*json);
  if (!kept) return std::unexpected(kept.error());
  return std::move(*kept);
}

std::expected<std::filesystem::path, std::string> StateFile::set_aside() const {
  const std::string stem = path_.string() + ".set-aside-" + utc_stamp();
  for (int attempt = 1; attempt < 100; ++attempt) {
    const std::string aside = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
    // Never over an earlier one.
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
      return aside;
    if (errno != EEXIST) return std::unexpected(util::os_error_text(errno));
  }
  return std::unexpected(util::os_error_text(EEXIST));
}

std::expected<void, std::string> StateFile::save(const KeptState& state) const {
  return util::write_file_atomically(path_, util::to_pretty_json_text(to_file_json(state)), 0600);
}

}  // namespace velto::devservice
