#include "shell/login.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <vector>

#include "config/web_origin.hpp"
#include "device/pairing.hpp"
#include "runtime/runtime.hpp"
#include "shell/main_window.hpp"
#include "util/base64.hpp"
#include "util/digest.hpp"
#include "util/log_line.hpp"

namespace velto {
namespace {

bool same_bytes(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Tells the user that the browser did not open, with the sign-in page's address to open by hand
// (the dialog's text can be selected and copied). Shown without waiting for the answer.
void tell_browser_failed(const AppHandle& app, const std::string& url) {
  platform::MessageDialog dialog;
  dialog.title = kBrowserFailedTitle;
  dialog.message = std::string(kBrowserFailedMessage) + url;
  dialog.kind = platform::DialogKind::Warning;
  app.show_dialog(dialog, [](platform::DialogAnswer) {});
}

}  // namespace

void PendingLogin::replace(PendingSignIn sign_in) {
  std::lock_guard lock(mutex_);
  pending_ = std::move(sign_in);
}

bool PendingLogin::begin(PendingSignIn sign_in, platform::clock::Instant now) {
  std::lock_guard lock(mutex_);
  auto& last = last_begun_.at(static_cast<std::size_t>(sign_in.purpose));
  if (last && now - *last < kSignInPace) return false;
  last = now;
  pending_ = std::move(sign_in);
  return true;
}

std::optional<PendingSignIn> PendingLogin::take_matching(std::string_view state) {
  std::lock_guard lock(mutex_);
  if (!pending_ || !same_bytes(pending_->state, state)) return std::nullopt;
  std::optional<PendingSignIn> taken = std::move(pending_);
  pending_.reset();
  return taken;
}

std::string random_token(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  if (bytes > 0 && RAND_bytes(buffer.data(), static_cast<int>(bytes)) != 1) {
    // Without secure randomness no sign-in can be protected; this cannot go on.
    util::log_line("login", "sumber acak yang aman gak ada");
    std::abort();
  }
  return util::base64url_encode(
      std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
}

std::string pkce_challenge(std::string_view verifier) {
  return util::base64url_encode(util::sha256(verifier));
}

void begin_login(const AppHandle& app, LoginPurpose purpose) {
  std::string verifier = random_token(64);
  std::string state = random_token(24);
  const std::string challenge = pkce_challenge(verifier);
  const std::string url = config::web_origin() +
                          "/native-auth?client=desktop&challenge=" + challenge + "&state=" + state;
  // A repeat too soon keeps the pending sign-in and opens no browser.
  if (!app.state<PendingLogin>().begin({std::move(state), std::move(verifier), purpose},
                                       platform::clock::now()))
    return;
  app.open_url(url, [weak = app.weak(), url](const platform::Status& opened) {
    if (opened) return;
    util::log_line("login", "gagal buka browser: " + opened.error());
    if (const auto handle = weak.lock()) tell_browser_failed(*handle, url);
  });
}

void handle_deep_link(const AppHandle& app, const util::Url& url) {
  if (url.scheme != "velto" || url.host != "auth" || url.path != "/callback") return;
  auto code = util::first_query_value(url, "code");
  const auto state = util::first_query_value(url, "state");
  if (!code || !state) return;

  auto taken = app.state<PendingLogin>().take_matching(*state);
  if (!taken) {
    util::log_line("login", "deeplink state gak cocok, diabaikan");
    return;
  }

  if (taken->purpose == LoginPurpose::Pair) {
    runtime::spawn([app, code = std::move(*code), verifier = std::move(taken->verifier)] {
      device::complete_pairing(app, code, verifier);
    });
    return;
  }

  const std::string completion = config::web_origin() +
                                 "/native-auth/complete#code=" + util::form_urlencode(*code) +
                                 "&verifier=" + taken->verifier;
  // A failed navigation is dropped: the window is shown all the same.
  if (const auto window = app.window(kMainWindowLabel); window && util::parse_url(completion))
    (void)window->navigate(completion);
  show_main(app);
}

}  // namespace velto
