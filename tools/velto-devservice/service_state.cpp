#include "service_state.hpp"

#include <algorithm>

#include "secrets.hpp"
#include "util/base64.hpp"
#include "util/digest.hpp"

namespace velto::devservice {
namespace {

// Tokens are kept by their digest only, so the service's memory holds no usable token.
std::string token_key(std::string_view token) {
  return util::sha256(token);
}

bool is_base64url(std::string_view text) {
  return std::ranges::all_of(text, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// A PKCE code verifier: 43 to 128 unreserved characters.
bool is_verifier(std::string_view text) {
  return text.size() >= 43 && text.size() <= 128 && std::ranges::all_of(text, [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '.' || c == '_' || c == '~';
         });
}

std::unexpected<ApiError> refuse(int status, std::string message) {
  return std::unexpected(ApiError{status, std::move(message)});
}

bool finished(const CommandRecord& command) {
  return command.state == "answered" || command.state == "expired" || command.state == "cancelled";
}

const util::Json* member(const util::Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::int64_t now_millis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

util::Json to_json(const DeviceRecord& device) {
  return {{"deviceId", device.info.id},
          {"name", device.info.name},
          {"platform", device.info.platform},
          {"appVersion", device.info.app_version},
          {"registeredAt", device.registered_at},
          {"lastPollAt", device.last_poll_at},
          {"polling", device.polling}};
}

util::Json to_json(const CommandRecord& command) {
  return {{"id", command.id},
          {"deviceId", command.device_id},
          {"action", command.action},
          {"args", command.args},
          {"requester", command.requester},
          {"createdAt", command.created_at},
          {"expiresAt", command.expires_at},
          {"state", command.state},
          {"deliveredAt", command.delivered_at},
          {"result", command.result},
          {"answeredLate", command.answered_late},
          {"refusedDuplicates", command.refused_duplicates}};
}

ServiceState::ServiceState(StateSettings settings) : settings_(settings) {}

ApiResult<std::string> ServiceState::issue_code(std::string_view client,
                                                std::string_view challenge) {
  if (client != "desktop") return refuse(400, "Unknown client");
  if (challenge.size() != 43 || !is_base64url(challenge))
    return refuse(400, "The challenge must be a SHA-256 digest in URL-safe Base64");
  std::string code = random_secret();
  std::lock_guard lock(mutex_);
  const auto now = SteadyClock::now();
  std::erase_if(codes_, [&](const auto& entry) { return entry.second.expires <= now; });
  codes_[token_key(code)] = Code{std::string(challenge), now + settings_.code_lifetime};
  return code;
}

ApiResult<Tokens> ServiceState::exchange(std::string_view code, std::string_view verifier) {
  std::lock_guard lock(mutex_);
  const auto found = codes_.find(token_key(code));
  if (code.empty() || found == codes_.end())
    return refuse(400, "The sign-in code is unknown or was used already");
  // A code is good for one attempt, whatever its outcome.
  const Code bound = found->second;
  codes_.erase(found);
  if (SteadyClock::now() >= bound.expires) return refuse(400, "The sign-in code expired");
  if (!is_verifier(verifier)) return refuse(400, "The verifier is not a PKCE code verifier");
  const std::string digest = util::sha256(verifier);
  if (!same_secret(util::base64url_encode(digest), bound.challenge))
    return refuse(400, "The verifier does not match the sign-in's challenge");
  return open_session(std::nullopt);
}

ApiResult<Tokens> ServiceState::refresh(std::string_view refresh_token) {
  auto tokens = [&]() -> ApiResult<Tokens> {
    std::lock_guard lock(mutex_);
    const auto found = refresh_.find(token_key(refresh_token));
    if (refresh_token.empty() || found == refresh_.end())
      return refuse(401, "The refresh token is unknown or was used already");
    const std::string access_key = found->second;
    refresh_.erase(found);
    const auto session = sessions_.find(access_key);
    if (session == sessions_.end()) return refuse(401, "The session ended");
    const auto device_id = session->second.device_id;
    sessions_.erase(session);
    if (device_id && !devices_.contains(*device_id))
      return refuse(401, "This computer is no longer registered");
    return open_session(device_id);
  }();
  if (tokens) keep();
  return tokens;
}

Tokens ServiceState::open_session(std::optional<std::string> device_id) {
  Tokens tokens{random_secret(), random_secret(), settings_.token_lifetime};
  const std::string access_key = token_key(tokens.access_token);
  const std::string refresh_key = token_key(tokens.refresh_token);
  sessions_[access_key] =
      Session{refresh_key, SteadyClock::now() + settings_.token_lifetime, std::move(device_id)};
  refresh_[refresh_key] = access_key;
  return tokens;
}

ApiResult<ServiceState::Session*> ServiceState::session_for(std::string_view bearer) {
  if (bearer.empty()) return refuse(401, "A bearer token is required");
  const auto found = sessions_.find(token_key(bearer));
  if (found == sessions_.end()) return refuse(401, "The access token is unknown");
  if (SteadyClock::now() >= found->second.access_expires)
    return refuse(401, "The access token expired");
  return &found->second;
}

ApiResult<ServiceState::Session*> ServiceState::device_session(std::string_view bearer,
                                                               std::string_view device_id) {
  auto session = session_for(bearer);
  if (!session) return session;
  if (!devices_.contains(device_id)) return refuse(404, "This computer is not registered");
  if ((*session)->device_id != device_id)
    return refuse(403, "This token belongs to another computer");
  return session;
}

ApiResult<void> ServiceState::register_device(std::string_view bearer, DeviceInfo info) {
  if (info.id.empty() || info.id.size() > 128 || info.name.empty() || info.platform.empty() ||
      info.app_version.empty())
    return refuse(400, "deviceId, name, platform and appVersion are required texts");
  {
    std::lock_guard lock(mutex_);
    auto session = session_for(bearer);
    if (!session) return std::unexpected(session.error());
    if ((*session)->device_id && *(*session)->device_id != info.id)
      return refuse(409, "This session registered another computer");
    (*session)->device_id = info.id;
    DeviceRecord& device = devices_[info.id];
    device.info = std::move(info);
    device.registered_at = now_millis();
    std::erase(device_order_, device.info.id);
    device_order_.push_back(device.info.id);
  }
  changed_.notify_all();
  keep();
  return {};
}

ApiResult<util::Json> ServiceState::poll(std::string_view bearer, std::string_view device_id,
                                         const ConnectionOpen& open) {
  std::unique_lock lock(mutex_);
  const auto deadline = SteadyClock::now() + settings_.poll_wait;
  const auto set_polling = [&](bool on) {
    if (const auto device = devices_.find(device_id); device != devices_.end()) {
      device->second.polling = on;
      device->second.last_poll_at = now_millis();
    }
  };
  while (true) {
    if (stopping_) {
      set_polling(false);
      return refuse(503, "The service is stopping");
    }
    if (auto session = device_session(bearer, device_id); !session) {
      set_polling(false);
      return std::unexpected(session.error());
    }
    set_polling(true);
    expire_overdue(now_millis());
    auto& queue = queues_[std::string(device_id)];
    if (!queue.empty()) {
      // A poll whose client went away leaves the command to the next poll.
      if (!open()) {
        set_polling(false);
        return util::Json(nullptr);
      }
      CommandRecord& command = commands_.at(queue.front());
      queue.pop_front();
      command.state = "delivered";
      command.delivered_at = now_millis();
      set_polling(false);
      util::Json delivered{{"id", command.id},
                           {"action", command.action},
                           {"args", command.args},
                           {"requester", command.requester},
                           {"expiresAt", command.expires_at}};
      lock.unlock();
      changed_.notify_all();
      return delivered;
    }
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      set_polling(false);
      return util::Json(nullptr);
    }
  }
}

ApiResult<void> ServiceState::post_result(std::string_view bearer, std::string_view device_id,
                                          const util::Json& body) {
  std::unique_lock lock(mutex_);
  if (auto session = device_session(bearer, device_id); !session)
    return std::unexpected(session.error());
  const util::Json* id = body.is_object() ? member(body, "commandId") : nullptr;
  const util::Json* ok = body.is_object() ? member(body, "ok") : nullptr;
  if (!id || !id->is_string() || !ok || !ok->is_boolean())
    return refuse(400, "commandId (text) and ok (boolean) are required");
  const util::Json* result = member(body, "result");
  const util::Json* error = member(body, "error");
  const bool well_formed = ok->get<bool>() ? (result && result->is_object() && !error)
                                           : (error && error->is_string() && !result);
  if (!well_formed)
    return refuse(400, "A result holds an object under result when ok, else a text under error");
  expire_overdue(now_millis());
  const auto found = commands_.find(id->get<std::string>());
  if (found == commands_.end() || found->second.device_id != device_id)
    return refuse(404, "Unknown command");
  CommandRecord& command = found->second;
  if (command.state == "answered") {
    ++command.refused_duplicates;
    return refuse(409, "This command was answered already");
  }
  const bool late = command.state == "expired" && command.delivered_at != 0;
  if (command.state != "delivered" && !late) return refuse(409, "This command was not handed out");
  command.state = "answered";
  command.result = body;
  command.answered_late = late;
  lock.unlock();
  changed_.notify_all();
  return {};
}

ApiResult<void> ServiceState::unregister(std::string_view bearer, std::string_view device_id) {
  {
    std::lock_guard lock(mutex_);
    if (auto session = device_session(bearer, device_id); !session)
      return std::unexpected(session.error());
    devices_.erase(devices_.find(device_id));
    std::erase(device_order_, std::string(device_id));
    if (const auto queue = queues_.find(device_id); queue != queues_.end()) {
      for (const auto& id : queue->second) commands_.at(id).state = "cancelled";
      queues_.erase(queue);
    }
  }
  changed_.notify_all();
  keep();
  return {};
}

void ServiceState::hand_back(std::string_view device_id, std::string_view command_id) {
  {
    std::lock_guard lock(mutex_);
    const auto found = commands_.find(command_id);
    if (found == commands_.end() || found->second.state != "delivered" ||
        found->second.device_id != device_id || !devices_.contains(device_id))
      return;
    found->second.state = "queued";
    found->second.delivered_at = 0;
    queues_[std::string(device_id)].push_front(found->second.id);
  }
  changed_.notify_all();
}

ApiResult<CommandRecord> ServiceState::submit(std::string action, util::Json args,
                                              std::optional<std::string> device_id) {
  if (action.empty()) return refuse(400, "action is required");
  CommandRecord copy;
  {
    std::lock_guard lock(mutex_);
    if (device_id && !devices_.contains(*device_id)) return refuse(404, "Unknown computer");
    if (!device_id && device_order_.empty())
      return refuse(409, "No computer is connected yet: choose Connect this computer in the tray");
    CommandRecord command;
    command.id = "cmd-" + std::to_string(next_command_++);
    command.device_id = device_id ? *device_id : device_order_.back();
    command.action = std::move(action);
    command.args = std::move(args);
    command.requester = "Developer console";
    command.created_at = now_millis();
    command.expires_at =
        command.created_at +
        std::chrono::duration_cast<std::chrono::milliseconds>(settings_.command_lifetime).count();
    command.state = "queued";
    queues_[command.device_id].push_back(command.id);
    command_order_.push_back(command.id);
    copy = command;
    commands_[command.id] = std::move(command);
  }
  changed_.notify_all();
  keep();  // the next command's number
  return copy;
}

std::optional<CommandRecord> ServiceState::command(std::string_view id, SteadyClock::duration wait,
                                                   std::string_view seen_state) {
  std::unique_lock lock(mutex_);
  const auto deadline = SteadyClock::now() + wait;
  while (true) {
    const auto now = now_millis();
    expire_overdue(now);
    const auto found = commands_.find(id);
    if (found == commands_.end()) return std::nullopt;
    const CommandRecord& command = found->second;
    const bool moved_on = !seen_state.empty() && command.state != seen_state;
    if (finished(command) || moved_on || stopping_ || SteadyClock::now() >= deadline)
      return command;
    // Its expiry changes its state too, and no other call announces that.
    const auto expiry = SteadyClock::now() + std::chrono::milliseconds(std::max<std::int64_t>(
                                                 command.expires_at + 1 - now, 0));
    changed_.wait_until(lock, std::min(deadline, expiry));
  }
}

std::vector<CommandRecord> ServiceState::commands() {
  std::lock_guard lock(mutex_);
  expire_overdue(now_millis());
  std::vector<CommandRecord> list;
  for (const auto& id : command_order_) list.push_back(commands_.at(id));
  return list;
}

std::vector<DeviceRecord> ServiceState::devices() {
  std::lock_guard lock(mutex_);
  std::vector<DeviceRecord> list;
  for (const auto& id : device_order_) list.push_back(devices_.at(id));
  return list;
}

void ServiceState::expire_access_tokens() {
  {
    std::lock_guard lock(mutex_);
    const auto now = SteadyClock::now();
    for (auto& [key, session] : sessions_)
      session.access_expires = std::min(session.access_expires, now);
  }
  changed_.notify_all();
  keep();
}

void ServiceState::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

void ServiceState::restore(KeptState kept) {
  std::lock_guard lock(mutex_);
  const auto now = SteadyClock::now();
  const auto now_ms = now_millis();
  const auto lifetime =
      std::chrono::duration_cast<std::chrono::milliseconds>(settings_.token_lifetime).count();
  for (auto& device : kept.devices) {
    device.polling = false;
    const std::string id = device.info.id;
    std::erase(device_order_, id);
    device_order_.push_back(id);
    devices_[id] = std::move(device);
  }
  for (auto& session : kept.sessions) {
    if (!devices_.contains(session.device_id)) continue;
    // No token outlives this service's token lifetime; one past its time stays expired.
    const auto left = std::clamp<std::int64_t>(session.access_expires_at - now_ms, 0, lifetime);
    refresh_[session.refresh_digest] = session.access_digest;
    sessions_[std::move(session.access_digest)] =
        Session{std::move(session.refresh_digest), now + std::chrono::milliseconds(left),
                std::move(session.device_id)};
  }
  next_command_ = std::max(next_command_, kept.next_command);
}

void ServiceState::keep_with(std::function<void(const KeptState&)> keeper) {
  std::lock_guard keeping(keep_mutex_);
  keeper_ = std::move(keeper);
}

void ServiceState::keep() {
  std::lock_guard keeping(keep_mutex_);
  if (!keeper_) return;
  KeptState kept;
  {
    std::lock_guard lock(mutex_);
    const auto now = SteadyClock::now();
    const auto now_ms = now_millis();
    for (const auto& id : device_order_) {
      DeviceRecord device = devices_.at(id);
      device.polling = false;
      kept.devices.push_back(std::move(device));
    }
    for (const auto& [access, session] : sessions_) {
      if (!session.device_id || !devices_.contains(*session.device_id)) continue;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(session.access_expires - now);
      kept.sessions.push_back({access, session.refresh_hash,
                               now_ms + std::max<std::int64_t>(left.count(), 0),
                               *session.device_id});
    }
    kept.next_command = next_command_;
  }
  keeper_(kept);
}

void ServiceState::expire_overdue(std::int64_t now) {
  for (auto& [device, queue] : queues_) {
    std::erase_if(queue, [&](const std::string& id) {
      CommandRecord& command = commands_.at(id);
      if (command.expires_at >= now) return false;
      command.state = "expired";
      return true;
    });
  }
  for (auto& [id, command] : commands_)
    if (command.state == "delivered" && command.expires_at < now) command.state = "expired";
}

}  // namespace velto::devservice
