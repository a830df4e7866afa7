#pragma once
// What the development service knows: sign-in codes bound to their PKCE challenge, sessions with
// expiring access tokens and rotating refresh tokens, registered computers, and the commands the
// console sends them with their results. What a paired computer needs after a restart of the
// service (its registration and its sessions) is handed to a keeper after each change. Every
// operation is safe to call from any thread; a poll and a console read wait on it without
// holding the lock.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"

namespace velto::devservice {

using SteadyClock = std::chrono::steady_clock;

struct StateSettings {
  std::chrono::seconds token_lifetime{900};    // of an access token
  std::chrono::seconds poll_wait{25};          // how long a poll waits for a command
  std::chrono::seconds code_lifetime{300};     // of a sign-in code
  std::chrono::seconds command_lifetime{600};  // from sending until it must have been picked up
};

// A refusal: the HTTP status and a message for the caller.
struct ApiError {
  int status = 400;
  std::string message;
};
template <class T>
using ApiResult = std::expected<T, ApiError>;

struct Tokens {
  std::string access_token;
  std::string refresh_token;
  std::chrono::seconds expires_in{0};
};

struct DeviceInfo {
  std::string id;
  std::string name;
  std::string platform;
  std::string app_version;
};

struct DeviceRecord {
  DeviceInfo info;
  std::int64_t registered_at = 0;  // milliseconds since the Unix epoch
  std::int64_t last_poll_at = 0;   // 0: never
  bool polling = false;            // a poll is waiting now
};

struct CommandRecord {
  std::string id;
  std::string device_id;
  std::string action;
  util::Json args;
  std::string requester;
  std::int64_t created_at = 0;
  std::int64_t expires_at = 0;
  std::string state;              // "queued", "delivered", "answered", "expired", "cancelled"
  std::int64_t delivered_at = 0;  // when a poll last took it; 0: never (or handed back since)
  util::Json result;              // the posted result body once answered, else null
  bool answered_late = false;     // the result came after the command had expired
  int refused_duplicates = 0;     // result posts after the first, refused
};

// A session of a registered computer, as kept across restarts: its tokens by their digests.
struct KeptSession {
  std::string access_digest;
  std::string refresh_digest;
  std::int64_t access_expires_at = 0;  // milliseconds since the Unix epoch
  std::string device_id;
};

// What a restarted service needs so that a paired computer goes on polling and renewing: the
// registered computers, oldest first, their sessions, and the number of the next command (so
// that an id is never handed out twice).
struct KeptState {
  std::vector<DeviceRecord> devices;
  std::vector<KeptSession> sessions;
  std::uint64_t next_command = 1;
};

// Whether a poll's connection can still take its answer.
using ConnectionOpen = std::function<bool()>;

util::Json to_json(const DeviceRecord& device);
util::Json to_json(const CommandRecord& command);

// Milliseconds since the Unix epoch.
std::int64_t now_millis();

class ServiceState {
 public:
  explicit ServiceState(StateSettings settings = {});

  const StateSettings& settings() const { return settings_; }

  // The sign-in page: a fresh single-use code bound to the challenge (43 characters of
  // URL-safe Base64, a SHA-256 digest) for the client "desktop".
  [[nodiscard]] ApiResult<std::string> issue_code(std::string_view client,
                                                  std::string_view challenge);
  // Code exchange: the code is used up by any attempt; the verifier must hash to its challenge.
  [[nodiscard]] ApiResult<Tokens> exchange(std::string_view code, std::string_view verifier);
  // Token renewal: a new access token and a new refresh token; the old pair stops working.
  [[nodiscard]] ApiResult<Tokens> refresh(std::string_view refresh_token);

  // The device API, each call with the bearer token it came with.
  [[nodiscard]] ApiResult<void> register_device(std::string_view bearer, DeviceInfo info);
  // Waits up to the poll wait for a command for the device; null when none came. A command is
  // taken from the queue only while `open` says the poll's connection can still take it; once
  // it cannot, the poll ends with null and the command waits for the next poll.
  [[nodiscard]] ApiResult<util::Json> poll(std::string_view bearer, std::string_view device_id,
                                           const ConnectionOpen& open);
  // A delivered command whose answer could not be written goes back to the front of its queue.
  void hand_back(std::string_view device_id, std::string_view command_id);
  // A result for a command that expired after it was handed out is still taken: the computer
  // did the work, and the console shows it answered, late.
  [[nodiscard]] ApiResult<void> post_result(std::string_view bearer, std::string_view device_id,
                                            const util::Json& body);
  [[nodiscard]] ApiResult<void> unregister(std::string_view bearer, std::string_view device_id);

  // The console: a command for the device (default: the one registered last).
  [[nodiscard]] ApiResult<CommandRecord> submit(std::string action, util::Json args,
                                                std::optional<std::string> device_id);
  // The command; waits up to `wait` for it to be answered or expire, or, when `seen_state` is
  // given, for its state to be another than that one (the console follows each step).
  std::optional<CommandRecord> command(std::string_view id, SteadyClock::duration wait,
                                       std::string_view seen_state = {});
  std::vector<CommandRecord> commands();
  std::vector<DeviceRecord> devices();
  // Every access token expires now: the next device call with one is answered 401.
  void expire_access_tokens();

  // Ends every wait at once; later polls are refused.
  void stop();

  // Takes over a kept state; called before the service listens.
  void restore(KeptState kept);
  // From now on `keeper` receives the state to keep after each change of it, one call at a
  // time, the latest state last.
  void keep_with(std::function<void(const KeptState&)> keeper);

 private:
  struct Session {
    std::string refresh_hash;
    SteadyClock::time_point access_expires;
    std::optional<std::string> device_id;  // set when it registered a computer
  };
  struct Code {
    std::string challenge;
    SteadyClock::time_point expires;
  };

  // The session of a bearer token still valid, or the refusal; with the lock held.
  ApiResult<Session*> session_for(std::string_view bearer);
  ApiResult<Session*> device_session(std::string_view bearer, std::string_view device_id);
  Tokens open_session(std::optional<std::string> device_id);
  // A command past its expiry that was not answered expires, whether it still waits in its
  // queue or was handed out; with the lock held.
  void expire_overdue(std::int64_t now);
  // Hands the state to keep to the keeper; called without the lock.
  void keep();

  const StateSettings settings_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::string, Code, std::less<>> codes_;           // by the code's hash
  std::map<std::string, Session, std::less<>> sessions_;     // by the access token's hash
  std::map<std::string, std::string, std::less<>> refresh_;  // refresh hash -> access hash
  std::map<std::string, DeviceRecord, std::less<>> devices_;
  std::vector<std::string> device_order_;  // ids, the one registered last at the end
  std::map<std::string, CommandRecord, std::less<>> commands_;
  std::vector<std::string> command_order_;
  std::map<std::string, std::deque<std::string>, std::less<>> queues_;  // device -> command ids
  std::uint64_t next_command_ = 1;
  std::mutex keep_mutex_;  // taken before mutex_, never after it
  std::function<void(const KeptState&)> keeper_;
};

}  // namespace velto::devservice
