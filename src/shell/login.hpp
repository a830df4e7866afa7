#pragma once
// Browser sign-in: the service's sign-in page opens in the default browser with a PKCE
// challenge (S256) and a random state; the browser comes back through the login deep link
// velto://auth/callback?code=...&state=..., accepted only when its state matches.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "runtime/app_handle.hpp"
#include "util/url.hpp"

namespace velto {

enum class LoginPurpose : std::uint8_t {
  Web,   // started by the web app; the result goes to the main web view
  Pair,  // started from the tray; the result pairs this computer
};

// One sign-in waiting for its callback.
struct PendingSignIn {
  std::string state;     // random_token(24)
  std::string verifier;  // random_token(64), the PKCE code verifier
  LoginPurpose purpose = LoginPurpose::Web;
};

// The least time between two sign-ins of one purpose that open the browser. A frame may navigate
// the whole window to the sign-in path without a click, and as often as it likes.
inline constexpr std::chrono::seconds kSignInPace{2};

// The dialog that a sign-in whose browser cannot be opened shows; the message ends with the
// sign-in page's address.
inline constexpr const char* kBrowserFailedTitle = "Couldn't open your browser";
inline constexpr const char* kBrowserFailedMessage =
    "Velto AI couldn't open your web browser to sign in. To sign in, open this address in your "
    "browser:\n\n";

// Application-wide state object: the one pending sign-in, in memory only.
class PendingLogin {
 public:
  // A new sign-in replaces whatever is pending.
  void replace(PendingSignIn sign_in);
  // Replaces whatever is pending with a sign-in begun at `now`, and answers true; but when a
  // sign-in of the same purpose began less than kSignInPace before, changes nothing and answers
  // false.
  [[nodiscard]] bool begin(PendingSignIn sign_in, platform::clock::Instant now);
  // Takes the pending sign-in out when its state equals `state`; otherwise changes nothing.
  std::optional<PendingSignIn> take_matching(std::string_view state);

 private:
  std::mutex mutex_;
  std::optional<PendingSignIn> pending_;
  // When the last sign-in of each purpose began, by the purpose's value.
  std::array<std::optional<platform::clock::Instant>, 2> last_begun_;
};

// `bytes` bytes from the system's secure random generator, base64url without padding.
std::string random_token(std::size_t bytes);

// The S256 code challenge: base64url (no padding) of the SHA-256 digest of the verifier.
std::string pkce_challenge(std::string_view verifier);

// Starts a sign-in in the default browser; the sign-in stays pending even when the browser
// cannot be opened, and the user is then shown the address in a dialog. Within kSignInPace of
// the last sign-in of that purpose, does nothing.
void begin_login(const AppHandle& app, LoginPurpose purpose);

// Completes the pending sign-in from a login deep link; any other URL is ignored.
void handle_deep_link(const AppHandle& app, const util::Url& url);

}  // namespace velto
