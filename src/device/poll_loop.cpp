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

Next on_payload(const AppHandle& app, const Pairing& polled_with, const std::string& body) {
  const util::Json payload = unwrap_data(util::parse_json(body).value_or(util::Json()));
  if (!payload.is_object()) return Next::Poll;
  const auto it = payload.find("command");
  if (it == payload.end() || it->is_null()) return Next::Poll;
  auto command = computer::Command::parse(*it);
  if (!command) {
    util::log_line("device", "perintah gak kebaca: " + command.error());
    return Next::Poll;
  }
  handle(app, polled_with, *command);
  return Next::Poll;
}

// When the loop last renewed the access token.
using RenewedAt = std::optional<std::chrono::steady_clock::time_point>;

// A token refused less than a pause after it was renewed waits that pause before the next
// renewal, so that a service that refuses every token is asked for one at most once per pause.
bool renew(const AppHandle& app, std::chrono::milliseconds pause, RenewedAt& renewed_at) {
  if (renewed_at && std::chrono::steady_clock::now() - *renewed_at < pause) sleep_secs(pause);
  if (!refresh(app)) return false;
  renewed_at = std::chrono::steady_clock::now();
  return true;
}

Next on_status(const AppHandle& app, std::chrono::milliseconds pause, RenewedAt& renewed_at,
               const Pairing& polled_with, const net::Response& answer) {
  switch (answer.status) {
    case 200:
      return on_payload(app, polled_with, answer.body);
    case 401:
      if (renew(app, pause, renewed_at)) return Next::Poll;
      save(app, std::nullopt);
      notify(app, kDisconnectedTitle, kSessionExpired);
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

void post_result(const AppHandle& app, const Pairing& polled_with, const util::Json& body,
                 std::chrono::milliseconds timeout) {
  // The result goes to the device that was polled, with the token that is current now: a
  // renewal or a new pairing during the run brings its own token.
  const auto now_held = current(app);
  const std::string& token = now_held ? now_held->access_token : polled_with.access_token;
  auto http = client(timeout);
  if (!http) return;
  // The answer, or its absence, is ignored: a result that does not arrive is lost.
  (void)http->send({.method = "POST",
                    .url = device_url(polled_with.device_id, "/results"),
                    .bearer = token,
                    .json = body,
                    .body_limit = kServiceAnswerLimit});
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

void handle(const AppHandle& app, const Pairing& polled_with, const computer::Command& command) {
  const DeviceSeam seam = device::seam(app);
  if (command.expires_at < seam.clock()) return;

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

  post_result(app, polled_with, result_body(command.id, outcome), seam.result_timeout);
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
