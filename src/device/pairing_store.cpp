#include "device/pairing_store.hpp"

#include <system_error>

#include "device/device_seam.hpp"
#include "device/poll_loop.hpp"
#include "platform/keychain.hpp"
#include "shell/tray.hpp"
#include "util/atomic_file.hpp"
#include "util/json.hpp"
#include "util/stored_file.hpp"
#include "util/text.hpp"

namespace velto::device {
namespace {

namespace fs = std::filesystem;
namespace keychain = platform::keychain;

constexpr const char* kFileName = "device.json";
constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

// Replaces device.json with the device id alone, readable and writable by its owner only.
void write_pairing_file(const AppHandle& app, const std::string& device_id) {
  const auto path = pairing_file(app);
  if (!path) return;
  std::error_code ignored;
  fs::create_directories(path->parent_path(), ignored);
  (void)util::write_file_atomically(*path, util::to_json_text(util::Json{{"device_id", device_id}}),
                                    0600);
  fs::permissions(*path, kOwnerOnly, ignored);
}

// Writes both tokens into their items; true when both were stored.
bool write_tokens(const AppHandle& app, const Pairing& pairing) {
  const std::string service = seam(app).keychain_service;
  const bool access =
      keychain::save(service, kAccessTokenAccount, pairing.access_token).has_value();
  const bool refresh =
      keychain::save(service, kRefreshTokenAccount, pairing.refresh_token).has_value();
  return access && refresh;
}

void hold(const AppHandle& app, std::optional<Pairing> pairing) {
  auto& state = app.state<DeviceState>();
  std::lock_guard lock(state.mutex);
  state.pairing = std::move(pairing);
}

// device.json as read: the device id and the tokens it still holds.
struct StoredFile {
  std::string device_id;
  std::optional<std::string> access_token;
  std::optional<std::string> refresh_token;
};

// An optional text member: none when absent, an error when present and not text.
bool read_token(const util::Json& object, const char* key, std::optional<std::string>& out) {
  const auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

std::optional<StoredFile> read_pairing_file(const fs::path& path) {
  const auto text = util::read_stored_file(path);
  if (!text || !util::is_valid_utf8(*text)) return std::nullopt;
  const auto json = util::parse_json(*text);
  if (!json || !json->is_object()) return std::nullopt;
  const auto id = json->find("device_id");
  if (id == json->end() || !id->is_string()) return std::nullopt;
  StoredFile stored{id->get<std::string>(), std::nullopt, std::nullopt};
  if (!read_token(*json, "access_token", stored.access_token) ||
      !read_token(*json, "refresh_token", stored.refresh_token)) {
    return std::nullopt;
  }
  return stored;
}

// The token from the file, else from its keychain item; none when neither has it.
std::optional<std::string> token(const AppHandle& app, std::optional<std::string> from_file,
                                 std::string_view account) {
  if (from_file) return from_file;
  auto item = keychain::read(seam(app).keychain_service, account);
  if (!item || !*item) return std::nullopt;
  return std::move(**item);
}

}  // namespace

std::optional<fs::path> pairing_file(const AppHandle& app) {
  return app.app_data_file(kFileName);
}

std::optional<Pairing> current(const AppHandle& app) {
  auto& state = app.state<DeviceState>();
  std::lock_guard lock(state.mutex);
  return state.pairing;
}

bool is_paired(const AppHandle& app) {
  auto& state = app.state<DeviceState>();
  std::lock_guard lock(state.mutex);
  return state.pairing.has_value();
}

void save(const AppHandle& app, const std::optional<Pairing>& pairing) {
  if (pairing) {
    write_pairing_file(app, pairing->device_id);
    (void)write_tokens(app, *pairing);
  } else {
    if (const auto path = pairing_file(app)) {
      std::error_code ignored;
      fs::remove(*path, ignored);
    }
    const std::string service = seam(app).keychain_service;
    (void)keychain::remove(service, kAccessTokenAccount);
    (void)keychain::remove(service, kRefreshTokenAccount);
  }
  hold(app, pairing);
  refresh_tray(app);
}

void restore(const AppHandle& app) {
  const auto path = pairing_file(app);
  if (!path) return;
  auto stored = read_pairing_file(*path);
  if (!stored) return;
  const bool tokens_in_file = stored->access_token || stored->refresh_token;
  auto access = token(app, std::move(stored->access_token), kAccessTokenAccount);
  auto refresh = token(app, std::move(stored->refresh_token), kRefreshTokenAccount);
  if (!access || !refresh) return;

  Pairing pairing{std::move(stored->device_id), std::move(*access), std::move(*refresh)};
  // Tokens move out of the file only once the keychain holds both: a keychain that fails
  // leaves them where they are instead of losing them.
  if (tokens_in_file && write_tokens(app, pairing)) write_pairing_file(app, pairing.device_id);

  hold(app, std::move(pairing));
  refresh_tray(app);
  start_polling(app);
}

}  // namespace velto::device
