#include "device/poll_loop.hpp"

#include <optional>

#include "computer/approvals.hpp"
#include "computer/dispatcher.hpp"
#include "computer/state.hpp"
#include "computer/takeover.hpp"
#include "device/device_seam.hpp"
#include "device/pairing_store.hpp"
#include "device/service_client.hpp"
#include "runtime/runtime.hpp"
#include "shell/tray.hpp"
#include "util/log_line.hpp"

namespace velto::device {
namespace {

constexpr const char* kDisconnectedTitle = "Computer disconnected";
constexpr const char* kSessionExpired =
    "Your session expired. Choose Connect this computer from the menu bar icon to reconnect.";

// What the loop does after one poll.
enum class Next { Poll, PauseThenPoll, End };

Next on_payload(const AppHandle& app, RenewedAt& renewed_at, const Pairing& polled_with,
                const std::string& body) {
  const util::Json payload = unwrap_data(util::parse_json(body).value_or(util::Json()));
  if (!payload.is_object()) return Next::Poll;
  const auto it = payload.find("command");
  if (it == payload.end() || it->is_null()) return Next::Poll;
  auto command = computer::Command::parse(*it);
  if (!command) {
    util::log_line("device", "perintah gak kebaca: " + command.error());
    return Next::Poll;
  }
  return handle(app, polled_with, *command, renewed_at) ? Next::Poll : Next::End;
}

// A token refused less than a pause after it was renewed waits that pause before the next
// renewal, so that a service that refuses every token is asked for one at most once per pause.
bool renew(const AppHandle& app, std::chrono::milliseconds pause, RenewedAt& renewed_at) {
  if (renewed_at && std::chrono::steady_clock::now() - *renewed_at < pause) sleep_secs(pause);
  if (!refresh(app)) return false;
  renewed_at = std::chrono::steady_clock::now();
  return true;
}

// The end of a session whose token could not be renewed: the pairing is removed (the approvals
// stay) and the user is told to connect again.
void session_expired(const AppHandle& app) {
  save(app, std::nullopt);
  notify(app, kDisconnectedTitle, kSessionExpired);
}

Next on_status(const AppHandle& app, std::chrono::milliseconds pause, RenewedAt& renewed_at,
               const Pairing& polled_with, const net::Response& answer) {
  switch (answer.status) {
    case 200:
      return on_payload(app, renewed_at, polled_with, answer.body);
    case 401:
      if (renew(app, pause, renewed_at)) return Next::Poll;
      session_expired(app);
      return Next::End;
    case 404:
    case 410:
      save(app, std::nullopt);
      computer::forget_approvals(app);
      return Next::End;
    default:
      return Next::PauseThenPoll;
  }
}

// Sends one result; the answer's status, or none when no answer arrived.
std::optional<long> send_result(const std::string& device_id, const std::string& token,
                                const util::Json& body, std::chrono::milliseconds timeout) {
  auto http = client(timeout);
  if (!http) return std::nullopt;
  auto answer = http->send({.method = "POST",
                            .url = device_url(device_id, "/results"),
                            .bearer = token,
                            .json = body,
                            .body_limit = kServiceAnswerLimit});
  if (!answer) return std::nullopt;
  return answer->status;
}

// Posts a result to the device that was polled, with the token that is current now: a renewal
// or a new pairing during the run brings its own token. The answer is ignored, and a result that
// does not arrive is lost, except a 401: the token ended while the command ran (a user may take
// minutes over an approval), so it is renewed and the result posted once more, whatever the
// second answer. That happens only while the pairing that the poll was sent with is still held:
// after a disconnect or a new pairing the result is dropped, with no renewal and no word to the
// user. False when the renewal of a pairing still held failed.
bool post_result(const AppHandle& app, const DeviceSeam& seam, RenewedAt& renewed_at,
                 const Pairing& polled_with, const util::Json& body) {
  const auto now_held = current(app);
  const std::string& token = now_held ? now_held->access_token : polled_with.access_token;
  if (send_result(polled_with.device_id, token, body, seam.result_timeout) != 401) return true;
  const auto still_held = [&] { return current(app) == polled_with; };
  if (!still_held()) return true;
  if (!renew(app, seam.pause, renewed_at)) return !still_held();
  if (const auto renewed = current(app))
    (void)send_result(polled_with.device_id, renewed->access_token, body, seam.result_timeout);
  return true;
}

}  // namespace

std::int64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

void start_polling(const AppHandle& app) {
  auto& state = app.state<DeviceState>();
  if (state.polling.exchange(true)) return;
  runtime::spawn([app] {
    poll_loop(app);
    app.state<DeviceState>().polling.exchange(false);
  });
}

void poll_loop(const AppHandle& app) {
  const DeviceSeam seam = device::seam(app);
  auto http = client(seam.poll_timeout);
  if (!http) return;
  RenewedAt renewed_at;
  while (true) {
    const auto pairing = current(app);
    if (!pairing) return;
    auto answer = http->send({.method = "POST",
                              .url = device_url(pairing->device_id, "/poll"),
                              .bearer = pairing->access_token,
                              .json = std::nullopt,
                              .body_limit = kPollAnswerLimit});
    const Next next =
        answer ? on_status(app, seam.pause, renewed_at, *pairing, *answer) : Next::PauseThenPoll;
    if (next == Next::End) return;
    if (next == Next::PauseThenPoll) sleep_secs(seam.pause);
  }
}

bool handle(const AppHandle& app, const Pairing& polled_with, const computer::Command& command,
            RenewedAt& renewed_at) {
  const DeviceSeam seam = device::seam(app);
  if (command.expires_at < seam.clock()) return true;

  set_busy(app, true);
  auto& computer = app.state<computer::ComputerState>();
  computer::JsonResult outcome;
  if (computer.paused.load()) {
    outcome = std::unexpected(computer::ComputerError::coded("PAUSED"));
  } else if (computer::takeover::user_took_over()) {
    computer.paused.exchange(true);
    refresh_tray(app);
    outcome = std::unexpected(computer::ComputerError::coded("USER_TOOK_OVER"));
  } else {
    outcome = computer::run(app, command);
    computer::takeover::mark_baseline();
  }
  set_busy(app, false);

  if (post_result(app, seam, renewed_at, polled_with, result_body(command.id, outcome)))
    return true;
  session_expired(app);
  return false;
}

bool refresh(const AppHandle& app) {
  const auto pairing = current(app);
  if (!pairing) return false;
  auto http = client(seam(app).renewal_timeout);
  if (!http) return false;
  auto answer = http->send({.method = "POST",
                            .url = api_url("/auth/refresh"),
                            .bearer = std::nullopt,
                            .json = util::Json{{"refreshToken", pairing->refresh_token}},
                            .body_limit = kServiceAnswerLimit});
  if (!answer || !net::is_success(answer->status)) return false;
  auto tokens = read_tokens(answer->body);
  if (!tokens || !tokens->access_token) return false;
  std::string refresh_token = std::move(tokens->refresh_token).value_or(pairing->refresh_token);
  save(app,
       Pairing{pairing->device_id, std::move(*tokens->access_token), std::move(refresh_token)});
  return true;
}

void sleep_secs(std::chrono::milliseconds length) {
  runtime::sleep_blocking(length);
}

util::Json result_body(const std::string& command_id, const computer::JsonResult& outcome) {
  util::Json body{{"commandId", command_id}, {"ok", outcome.has_value()}};
  if (!outcome) {
    const auto& error = outcome.error();
    body["error"] = error.code.value_or(error.message);
  } else if (outcome->is_object()) {
    body["result"] = *outcome;
  } else {
    body["result"] = util::Json{{"value", *outcome}};
  }
  return body;
}

}  // namespace velto::device
