#include "shell/login.hpp"

#include <gtest/gtest.h>

#include "shell_fixture.hpp"
#include "support/virtual_clock.hpp"

namespace velto {
namespace {

using namespace std::chrono_literals;
using testing_support::ShellTest;

const std::string kMismatch = "[login] deeplink state gak cocok, diabaikan\n";

class LoginTest : public ShellTest {
 protected:
  struct SignIn {
    std::string challenge;
    std::string state;
  };
  // Starts a sign-in and reads challenge and state back from the page opened in the browser.
  SignIn begin(LoginPurpose purpose) {
    const auto before = fw->opened_urls().size();
    begin_login(app, purpose);
    const auto opened = fw->opened_urls();
    EXPECT_EQ(opened.size(), before + 1);
    const auto parsed = url(opened.back());
    SignIn s;
    s.challenge = util::first_query_value(parsed, "challenge").value_or("");
    s.state = util::first_query_value(parsed, "state").value_or("");
    return s;
  }
  // Opens a deep link and returns what was written on standard error.
  std::string link(const std::string& text) {
    ::testing::internal::CaptureStderr();
    handle_deep_link(app, url(text));
    return ::testing::internal::GetCapturedStderr();
  }
  std::string callback(const std::string& state, const std::string& code = "c0de") {
    return link("velto://auth/callback?code=" + code + "&state=" + state);
  }
  // Moves time on by `duration`.
  void wait(platform::clock::Duration duration) { clock.set_now(clock.now() + duration); }
  std::shared_ptr<platform::headless::HeadlessWindow> main_window() {
    EXPECT_TRUE(build_main_window(app));
    return fw->headless_window("main");
  }
  // The web completion URLs the main window was sent to.
  static std::vector<std::string> completions(const platform::headless::HeadlessWindow& w) {
    std::vector<std::string> out;
    for (const auto& entry : w.log())
      if (entry.starts_with("navigate ")) out.push_back(entry.substr(9));
    return out;
  }

  testing_support::VirtualClock clock;
};

TEST(RandomToken, IsUrlSafeBase64OfFreshBytes) {
  const auto a = random_token(64);
  const auto b = random_token(64);
  EXPECT_EQ(a.size(), 86u);
  EXPECT_EQ(random_token(24).size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
}

TEST(PkceChallenge, MatchesTheRfc7636Example) {
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST_F(LoginTest, SignInPageCarriesExactlyClientChallengeAndState) {
  begin_login(app, LoginPurpose::Web);
  ASSERT_EQ(fw->opened_urls().size(), 1u);
  const auto page = fw->opened_urls()[0];
  const std::string prefix = origin() + "/native-auth?client=desktop&challenge=";
  ASSERT_TRUE(page.starts_with(prefix)) << page;
  const auto rest = page.substr(prefix.size());
  ASSERT_EQ(rest.size(), 43u + 7u + 32u) << page;
  EXPECT_EQ(rest.substr(43, 7), "&state=");
  const auto pairs = util::parse_form_urlencoded(*url(page).query);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].first, "client");
  EXPECT_EQ(pairs[1].first, "challenge");
  EXPECT_EQ(pairs[2].first, "state");
}

TEST_F(LoginTest, WebSignInCompletesInTheHiddenWindowWithTheVerifierInTheFragment) {
  const auto window = main_window();
  ASSERT_TRUE(window->hide());
  const auto s = begin(LoginPurpose::Web);
  EXPECT_EQ(callback(s.state), "");

  const auto sent = completions(*window);
  ASSERT_EQ(sent.size(), 1u);
  const auto done = url(sent[0]);
  EXPECT_TRUE(sent[0].starts_with(origin() + "/native-auth/complete#code=c0de&verifier="));
  EXPECT_FALSE(done.query);
  const auto fragment = util::parse_form_urlencoded(*done.fragment);
  ASSERT_EQ(fragment.size(), 2u);
  const auto& verifier = fragment[1].second;
  EXPECT_EQ(verifier.size(), 86u);
  // The challenge that went to the browser is the S256 challenge of this verifier.
  EXPECT_EQ(s.challenge, pkce_challenge(verifier));
  EXPECT_TRUE(window->is_visible());
  EXPECT_EQ(window->log().back(), "focus");
}

TEST_F(LoginTest, CodeRoundTripsThroughTheFragment) {
  const auto window = main_window();
  const auto s = begin(LoginPurpose::Web);
  // The link carries the code "a+b&c=d e/é" encoded in its query.
  callback(s.state, "a%2Bb%26c%3Dd+e%2F%C3%A9");
  const auto sent = completions(*window);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("#code=a%2Bb%26c%3Dd+e%2F%C3%A9&verifier="), std::string::npos);
  const auto fragment = util::parse_form_urlencoded(*url(sent[0]).fragment);
  EXPECT_EQ(fragment[0], (std::pair<std::string, std::string>{"code", "a+b&c=d e/é"}));
}

TEST_F(LoginTest, OnlyTheLatestSignInCanComplete) {
  const auto window = main_window();
  const auto first = begin(LoginPurpose::Web);
  wait(kSignInPace);
  const auto second = begin(LoginPurpose::Web);
  EXPECT_EQ(callback(first.state), kMismatch);
  EXPECT_TRUE(completions(*window).empty());
  EXPECT_EQ(callback(second.state), "");
  EXPECT_EQ(completions(*window).size(), 1u);
}

// A frame can navigate the window to the sign-in path every 50 ms without a click: a sign-in of one
// purpose opens the browser at most once in kSignInPace, and a repeat within it keeps the pending
// one. The pace runs from the sign-in that opened the browser, whatever followed it.
TEST_F(LoginTest, ASignInOfOnePurposeOpensTheBrowserAtMostOnceInThePace) {
  const auto window = main_window();
  const auto first = begin(LoginPurpose::Web);
  for (auto at = 50ms; at < kSignInPace; at += 50ms) {
    wait(50ms);
    begin_login(app, LoginPurpose::Web);
  }
  EXPECT_EQ(fw->opened_urls().size(), 1u);
  EXPECT_EQ(callback(first.state), "");
  EXPECT_EQ(completions(*window).size(), 1u);

  // A pairing is a purpose of its own.
  const auto pairing = begin(LoginPurpose::Pair);
  begin_login(app, LoginPurpose::Pair);
  EXPECT_EQ(fw->opened_urls().size(), 2u);

  wait(50ms);  // kSignInPace after the first
  const auto again = begin(LoginPurpose::Web);
  EXPECT_EQ(callback(pairing.state), kMismatch);
  EXPECT_EQ(callback(again.state), "");
  EXPECT_EQ(completions(*window).size(), 2u);
}

TEST_F(LoginTest, ACompletedLinkOpenedAgainIsIgnored) {
  const auto window = main_window();
  const auto s = begin(LoginPurpose::Web);
  EXPECT_EQ(callback(s.state), "");
  EXPECT_EQ(callback(s.state), kMismatch);
  EXPECT_EQ(completions(*window).size(), 1u);
}

TEST_F(LoginTest, NothingPendingLogsTheMismatch) {
  EXPECT_EQ(callback("whatever"), kMismatch);
}

TEST_F(LoginTest, WrongStateOrMissingKeysKeepTheSignInPending) {
  const auto window = main_window();
  const auto s = begin(LoginPurpose::Web);
  EXPECT_EQ(link("velto://auth/callback?state=" + s.state), "");
  EXPECT_EQ(link("velto://auth/callback?code=c0de"), "");
  EXPECT_EQ(link("velto://auth/callback"), "");
  EXPECT_EQ(callback(s.state + "x"), kMismatch);
  EXPECT_EQ(callback(s.state.substr(1)), kMismatch);
  EXPECT_TRUE(completions(*window).empty());
  EXPECT_EQ(callback(s.state), "");
  EXPECT_EQ(completions(*window).size(), 1u);
}

TEST_F(LoginTest, FirstCodeAndStateCount) {
  const auto window = main_window();
  const auto s = begin(LoginPurpose::Web);
  EXPECT_EQ(link("velto://auth/callback?state=" + s.state + "&code=one&state=x&code=two"), "");
  const auto sent = completions(*window);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("#code=one&"), std::string::npos);
}

TEST_F(LoginTest, OtherLinksAreIgnoredSilently) {
  const auto window = main_window();
  const auto s = begin(LoginPurpose::Web);
  const std::string q = "?code=c0de&state=" + s.state;
  for (const std::string other :
       {"velto://AUTH/callback", "velto://auth/callback/", "velto://auth/Callback", "velto://auth/",
        "velto://other/callback", "veltox://auth/callback", "velto:auth/callback",
        "https://auth/callback"}) {
    EXPECT_EQ(link(other + q), "") << other;
  }
  EXPECT_TRUE(completions(*window).empty());
  EXPECT_EQ(callback(s.state), "");
  EXPECT_EQ(completions(*window).size(), 1u);
}

TEST_F(LoginTest, BrowserFailureIsReportedAndTheSignInStaysPending) {
  const auto window = main_window();
  fw->set_open_url_result(std::unexpected("no default browser"));
  ::testing::internal::CaptureStderr();
  const auto s = begin(LoginPurpose::Web);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[login] gagal buka browser: no default browser\n");
  // The user is told in a dialog, which holds the address to open by hand.
  auto dialogs = fw->dialogs_shown();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, kBrowserFailedTitle);
  EXPECT_EQ(dialogs[0].message, kBrowserFailedMessage + fw->opened_urls().back());
  EXPECT_EQ(dialogs[0].kind, platform::DialogKind::Warning);
  EXPECT_TRUE(dialogs[0].buttons.empty());
  EXPECT_EQ(callback(s.state), "");
  EXPECT_EQ(completions(*window).size(), 1u);

  // One dialog for each sign-in that tried to open the browser: none for a repeat within the
  // pace, none once the browser opens.
  ::testing::internal::CaptureStderr();
  begin_login(app, LoginPurpose::Web);
  wait(kSignInPace);
  const auto again = begin(LoginPurpose::Web);
  fw->set_open_url_result({});
  wait(kSignInPace);
  begin(LoginPurpose::Web);
  (void)::testing::internal::GetCapturedStderr();
  dialogs = fw->dialogs_shown();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_TRUE(dialogs[1].message.ends_with("&state=" + again.state));
}

TEST_F(LoginTest, PairingSignInLeavesTheWindowAlone) {
  const auto window = main_window();
  ASSERT_TRUE(window->hide());
  const auto log_before = window->log();
  const auto s = begin(LoginPurpose::Pair);
  EXPECT_EQ(callback(s.state), "");
  EXPECT_EQ(window->log(), log_before);
  EXPECT_FALSE(window->is_visible());
  EXPECT_EQ(callback(s.state), kMismatch);  // taken out all the same
}

TEST_F(LoginTest, WebSignInWithoutWindowStillCompletes) {
  const auto s = begin(LoginPurpose::Web);
  EXPECT_EQ(callback(s.state), "");
  EXPECT_EQ(callback(s.state), kMismatch);
}

}  // namespace
}  // namespace velto
