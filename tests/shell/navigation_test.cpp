#include "shell/navigation.hpp"

#include <gtest/gtest.h>

#include "shell_fixture.hpp"
#include "support/virtual_clock.hpp"

namespace velto {
namespace {

using Kind = NavigationRequest::Kind;
using testing_support::ShellTest;

struct Row {
  std::string url;
  Kind kind;
  std::optional<std::string> language = std::nullopt;
};

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

class NavigationTest : public ShellTest {
 protected:
  testing_support::VirtualClock clock;
};

TEST_F(NavigationTest, ClassifiesEveryKindOfNavigation) {
  const std::string o = origin();
  const std::string h = origin_host();
  const std::vector<Row> rows = {
      // The web app itself loads.
      {o + "/agents", Kind::Load},
      {o, Kind::Load},
      {o + "/", Kind::Load},
      {"https://" + h + ":443/agents", Kind::Load},
      // Bridge paths: the whole path, byte for byte; query and fragment do not count.
      {o + "/native-auth/start", Kind::BeginLogin},
      {o + "/native-auth/start?from=menu", Kind::BeginLogin},
      {o + "/native-auth/start#top", Kind::BeginLogin},
      {o + "/native-auth/start/", Kind::Load},
      {o + "/Native-Auth/start", Kind::Load},
      {o + "/native-auth/start/x", Kind::Load},
      {o + "/native-auth", Kind::Load},
      {o + "/native-voice/listen", Kind::VoiceListen},
      {o + "/native-voice/listen?lang=id-ID&lang=en-US", Kind::VoiceListen, "id-ID"},
      {o + "/native-voice/listen?lang=", Kind::VoiceListen, ""},
      {o + "/native-voice/listen?lang", Kind::VoiceListen, ""},
      {o + "/native-voice/listen?x=1&&lang=pt%2DBR+x&lang=en", Kind::VoiceListen, "pt-BR x"},
      {o + "/native-voice/listen?language=en-US", Kind::VoiceListen},
      {o + "/native-voice/listen?Lang=en-US", Kind::VoiceListen},
      {o + "/native-voice/stop", Kind::VoiceStop},
      {o + "/native-voice/stop?now=1", Kind::VoiceStop},
      {"https://" + h + ":443/native-voice/stop", Kind::VoiceStop},
      {"HTTPS://" + upper(h) + "/native-voice/stop", Kind::VoiceStop},
      // The same paths on another origin are ordinary web links.
      {"http://" + h + "/native-auth/start", Kind::OpenExternal},
      {"https://" + h + ":8443/native-auth/start", Kind::OpenExternal},
      {"https://" + h + ":80/native-voice/stop", Kind::OpenExternal},
      {"https://evil.example/native-voice/listen?lang=en", Kind::OpenExternal},
      {"https://" + h + ".evil.example/native-auth/start", Kind::OpenExternal},
      {"http://" + h + "/agents", Kind::OpenExternal},
      // Sign-in providers.
      {"https://accounts.google.com/o/oauth2/v2/auth?client_id=1", Kind::BeginLogin},
      {"https://accounts.google.com", Kind::BeginLogin},
      {"http://accounts.google.com/anything", Kind::BeginLogin},
      {"https://github.com/login/oauth/authorize?client_id=1", Kind::BeginLogin},
      {"https://github.com/login", Kind::BeginLogin},
      {"https://github.com/loginx", Kind::BeginLogin},
      {"https://github.com/settings", Kind::OpenExternal},
      {"https://github.com/", Kind::OpenExternal},
      {"https://github.com/x/login", Kind::OpenExternal},
      {"https://gist.github.com/login", Kind::OpenExternal},
      {"https://google.com/", Kind::OpenExternal},
      // Schemes.
      {"https://example.com/page?q=1#f", Kind::OpenExternal},
      {"http://example.com", Kind::OpenExternal},
      {"mailto:someone@example.com?subject=Hi", Kind::OpenExternal},
      {"about:blank", Kind::Load},
      // A blob loads only when the web app made it: its origin follows "blob:".
      {"blob:" + o + "/6f1c2d3e-0000-4000-8000-000000000000", Kind::Load},
      {"blob:https://" + h + ":443/6f1c", Kind::Load},
      {"blob:" + o + "/6f1c#part", Kind::Load},
      {"blob:https://evil.example/6f1c2d3e-0000-4000-8000-000000000000", Kind::Refuse},
      {"blob:http://" + h + "/6f1c", Kind::Refuse},
      {"blob:https://" + h + ":8443/6f1c", Kind::Refuse},
      {"blob:https://" + h + ".evil.example/6f1c", Kind::Refuse},
      {"blob:null/6f1c2d3e-0000-4000-8000-000000000000", Kind::Refuse},
      {"blob:blob:" + o + "/6f1c", Kind::Refuse},
      {"blob:data:text/html,hi", Kind::Refuse},
      {"blob:", Kind::Refuse},
      {"data:text/html,<p>hi</p>", Kind::Load},
      {"javascript:alert(1)", Kind::Refuse},
      {"file:///etc/passwd", Kind::Refuse},
      {"tel:+15551234567", Kind::Refuse},
      {"velto://auth/callback?code=a&state=b", Kind::Refuse},
      {"slack://open", Kind::Refuse},
      {"ftp://example.com/file", Kind::Refuse},
      {"wss://" + h + "/native-voice/stop", Kind::Refuse},
  };
  for (const auto& row : rows) {
    const auto request = classify_navigation(url(row.url));
    EXPECT_EQ(request.kind, row.kind) << row.url;
    EXPECT_EQ(request.language, row.language) << row.url;
  }
}

struct Effect {
  std::string url;
  bool allowed;
  bool opens_itself;    // the URL goes to the default browser
  bool starts_sign_in;  // the service's sign-in page goes to the default browser
  int posts;
};

TEST_F(NavigationTest, AnswersAndStartsOnlyWhatTheNavigationAsksFor) {
  const std::string o = origin();
  const std::vector<Effect> effects = {
      {o + "/agents", true, false, false, 0},
      {o + "/native-auth/start?from=menu", false, false, true, 0},
      // Dictation starts on the main thread.
      {o + "/native-voice/listen?lang=id-ID", false, false, false, 1},
      {o + "/native-voice/stop", false, false, false, 1},
      {"http://" + origin_host() + "/native-voice/stop", false, true, false, 0},
      {"https://accounts.google.com/signin", false, false, true, 0},
      {"https://github.com/login/oauth/authorize", false, false, true, 0},
      {"https://github.com/settings", false, true, false, 0},
      {"mailto:someone@example.com", false, true, false, 0},
      {"about:blank", true, false, false, 0},
      {"blob:" + o + "/1234", true, false, false, 0},
      {"blob:https://evil.example/1234", false, false, false, 0},
      {"data:text/plain,hi", true, false, false, 0},
      {"javascript:alert(1)", false, false, false, 0},
      {"file:///etc/passwd", false, false, false, 0},
      {"tel:+15551234567", false, false, false, 0},
      {"zoommtg://zoom.us/join", false, false, false, 0},
  };
  for (const auto& e : effects) {
    SCOPED_TRACE(e.url);
    clock.set_now(clock.now() + kSignInPace);  // each sign-in opens the browser
    const auto before_opened = fw->opened_urls().size();
    const int before_posts = fw->posted;
    EXPECT_EQ(allow_navigation(app, url(e.url)), e.allowed);
    const auto opened = fw->opened_urls();
    std::vector<std::string> new_urls(opened.begin() + before_opened, opened.end());
    if (e.opens_itself) {
      EXPECT_EQ(new_urls, std::vector<std::string>{e.url});
    } else if (e.starts_sign_in) {
      ASSERT_EQ(new_urls.size(), 1u);
      EXPECT_TRUE(new_urls[0].starts_with(o + "/native-auth?client=desktop&challenge="));
    } else {
      EXPECT_TRUE(new_urls.empty());
    }
    EXPECT_EQ(fw->posted - before_posts, e.posts);
  }
}

TEST_F(NavigationTest, FailuresToOpenOrPostAreDroppedSilently) {
  fw->set_open_url_result(std::unexpected("no browser"));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(allow_navigation(app, url("https://example.com/")));
  EXPECT_FALSE(allow_navigation(app, url("mailto:a@example.com")));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  fw->exit(0);  // the loop is gone: posting fails
  EXPECT_FALSE(allow_navigation(app, url(origin() + "/native-voice/stop")));
  EXPECT_EQ(fw->posted, 1);
}

}  // namespace
}  // namespace velto
