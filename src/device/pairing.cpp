#include "device/pairing.hpp"

#include <sys/utsname.h>

#include "computer/approvals.hpp"
#include "computer/macos/apps.hpp"
#include "config/build_settings.hpp"
#include "device/pairing_store.hpp"
#include "device/poll_loop.hpp"
#include "device/service_client.hpp"
#include "net/http_client.hpp"
#include "util/text.hpp"
#include "util/uuid.hpp"

namespace velto::device {
namespace {

constexpr std::string_view kLocalSuffix = ".local";
constexpr const char* kExpired = "The sign-in code expired. Try Connect this computer again.";
constexpr const char* kConnectedTitle = "Computer connected";
constexpr const char* kConnected =
    "Your AI coworkers can now ask to use apps on this computer. You approve each app the first "
    "time.";
constexpr const char* kAccessibilityHint =
    "\n\nOne more step: macOS will ask you to allow Velto AI under Privacy & Security > "
    "Accessibility. That lets it read and click in apps you approve.";
constexpr const char* kFailedTitle = "Couldn't connect this computer";

}  // namespace

std::string device_name(std::string_view host) {
  while (host.ends_with(kLocalSuffix)) host.remove_suffix(kLocalSuffix.size());
  return host.empty() ? std::string("My computer") : std::string(host);
}

std::string host_name() {
  utsname names{};
  if (::uname(&names) != 0) return {};
  return util::decode_lossy(names.nodename);
}

std::expected<void, std::string> pair(const AppHandle& app, const std::string& code,
                                      const std::string& verifier) {
  auto http = client(kPairingTimeout);
  if (!http) return std::unexpected("http client");

  auto exchange = http->send({.method = "POST",
                              .url = api_url("/auth/native/exchange"),
                              .bearer = std::nullopt,
                              .json = util::Json{{"code", code}, {"verifier", verifier}},
                              .body_limit = kServiceAnswerLimit});
  if (!exchange) return std::unexpected(exchange.error().text);
  if (!net::is_success(exchange->status)) return std::unexpected(kExpired);
  auto tokens = read_tokens(exchange->body);
  if (!tokens)
    return std::unexpected("error decoding response body: the answer is " + tokens.error());
  auto& access_token = tokens->access_token;
  if (!access_token) return std::unexpected("No access token");
  auto& refresh_token = tokens->refresh_token;
  if (!refresh_token) return std::unexpected("No refresh token");

  // Pairing again while paired keeps this computer's id at the service.
  const auto held = current(app);
  std::string device_id = held ? held->device_id : util::new_uuid();

  auto registration = http->send({.method = "POST",
                                  .url = api_url("/devices"),
                                  .bearer = *access_token,
                                  .json = util::Json{{"appVersion", std::string(config::kVersion)},
                                                     {"deviceId", device_id},
                                                     {"name", device_name(host_name())},
                                                     {"platform", "macos"}},
                                  .body_limit = kServiceAnswerLimit});
  if (!registration) return std::unexpected(registration.error().text);
  if (!net::is_success(registration->status))
    return std::unexpected("Server refused this computer (HTTP " +
                           net::status_text(registration->status) + ").");

  save(app, Pairing{std::move(device_id), std::move(*access_token), std::move(*refresh_token)});
  return {};
}

void complete_pairing(AppHandle app, std::string code, std::string verifier) {
  if (auto paired = pair(app, code, verifier); !paired) {
    notify(app, kFailedTitle, paired.error());
    return;
  }
  std::string body = kConnected;
  if (!computer::macos::is_trusted(true)) body += kAccessibilityHint;
  notify(app, kConnectedTitle, std::move(body));
  start_polling(app);
}

void disconnect(AppHandle app) {
  if (const auto pairing = current(app)) {
    if (auto http = client(kUnregisterTimeout)) {
      // Unpaired whatever the answer, or its absence.
      (void)http->send({.method = "DELETE",
                        .url = device_url(pairing->device_id),
                        .bearer = pairing->access_token,
                        .json = std::nullopt,
                        .body_limit = kServiceAnswerLimit});
    }
  }
  save(app, std::nullopt);
  computer::forget_approvals(app);
}

}  // namespace velto::device
