// The web app: its pages, the web sign-in's completion, the console's guard against other
// sites and against processes without its key, and the request log that never holds a secret.
#include <gmock/gmock.h>

#include "devservice_fixture.hpp"

namespace velto::devservice {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(DevServiceTest, ThePageCarriesTheBridgeLinksTheVoiceObjectAndTheConsole) {
  const auto root = web->Get("/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->status, 302);
  EXPECT_EQ(root->get_header_value("Location"), "/agents");
  const auto page = web->Get("/agents");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_THAT(page->body,
              AllOf(HasSubstr(R"(href="/native-auth/start")"),
                    HasSubstr(R"(href="/native-voice/listen?lang=en-US")"),
                    HasSubstr(R"(href="/native-voice/stop")"), HasSubstr("window.__veltoVoice = {"),
                    HasSubstr("listening("), HasSubstr("transcript("), HasSubstr("error("),
                    HasSubstr("wake("), HasSubstr("/console/api/commands")));
  // Outside the program the bridge paths are plain pages that say so.
  for (const char* path : {"/native-auth/start", "/native-voice/listen", "/native-voice/stop"}) {
    const auto bridge = web->Get(path);
    ASSERT_TRUE(bridge);
    EXPECT_EQ(bridge->status, 200) << path;
  }
}

TEST_F(DevServiceTest, AWebSignInCompletesWithTheCodeAndVerifierFromTheFragment) {
  const auto page = web->Get("/native-auth/complete");
  ASSERT_TRUE(page);
  EXPECT_THAT(page->body, AllOf(HasSubstr("location.hash"), HasSubstr("/web/api/session")));
  const std::string verifier = random_token(64);
  const std::string code = sign_in(verifier);
  const auto wrong = console_post("/web/api/session", {{"code", code}, {"verifier", "x"}});
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 400);
  const std::string fresh = sign_in(verifier);
  const auto signed_in =
      console_post("/web/api/session", {{"code", fresh}, {"verifier", verifier}});
  ASSERT_TRUE(signed_in);
  EXPECT_EQ(signed_in->status, 200);
  EXPECT_EQ(signed_in->body, R"({"user":"Developer"})");
}

TEST_F(DevServiceTest, TheConsoleRefusesOtherHostsOtherSitesAndPostsThatAreNotJson) {
  pair();
  const std::string body = R"({"action":"apps"})";
  const std::string own = "http://127.0.0.1:" + std::to_string(service->web_port());
  struct Case {
    const char* what;
    httplib::Headers headers;
    const char* content_type;
    int status;
  };
  const Case cases[] = {
      {"a name rebound to this address", {{"Host", "evil.example"}}, "application/json", 403},
      {"a page of another site", {{"Origin", "https://evil.example"}}, "application/json", 403},
      {"a form post", {}, "application/x-www-form-urlencoded", 415},
      {"a text post", {{"Origin", own}}, "text/plain", 415},
      {"the page itself", {{"Origin", own}}, "application/json", 201},
      {"a tool without a page", {}, "application/json", 201},
  };
  for (const auto& c : cases) {
    const auto answer = web->Post("/console/api/commands", c.headers, body, c.content_type);
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(answer->status, c.status) << c.what;
  }
  const auto rebound = web->Get("/agents", {{"Host", "evil.example:80"}});
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 403);
  EXPECT_EQ(console_get("/console/api/commands").size(), 2u);
}

TEST_F(DevServiceTest, TheConsolesApiAnswersOnlyTheKeyOfThisStartInItsHeader) {
  pair();
  // Another process of the computer, which has not been given the address.
  httplib::Client other("127.0.0.1", service->web_port());
  const std::string key = service->console_key();
  const std::pair<const char*, httplib::Headers> strangers[] = {
      {"nothing", {}},
      // What a page of another server on 127.0.0.1 gets from the browser had the key been a
      // cookie: cookies go to every port of a host.
      {"the key in a cookie", {{"Cookie", "velto-console=" + key}}},
      {"the key in another header", {{"Authorization", "Bearer " + key}}},
      {"another key", {{kConsoleKeyHeader, random_token(32)}}},
      {"a part of the key", {{kConsoleKeyHeader, key.substr(0, 20)}}},
  };
  for (const auto& [what, headers] : strangers) {
    SCOPED_TRACE(what);
    for (const char* path : {"/console/api/devices", "/console/api/commands",
                             "/console/api/commands/cmd-1", "/console/api/log"}) {
      const auto read = other.Get(path, headers);
      ASSERT_TRUE(read);
      EXPECT_EQ(read->status, 403) << path;
      EXPECT_THAT(read->body, HasSubstr("The console needs its key: open the address that "
                                        "scripts/run (or velto-devservice) printed at this start "
                                        "(a new one at every start)."));
    }
    for (const char* path : {"/console/api/commands", "/console/api/expire-tokens"}) {
      const auto post = other.Post(path, headers, R"({"action":"read_file"})", "application/json");
      ASSERT_TRUE(post);
      EXPECT_EQ(post->status, 403) << path;
    }
  }
  EXPECT_EQ(console_get("/console/api/commands"), Json::array()) << "a stranger's command queued";

  // Before a page of another origin (another port of 127.0.0.1 among them) may send the header,
  // the browser asks: refused, and nothing is allowed.
  const auto preflight =
      other.Options("/console/api/commands",
                    {{"Origin", "http://127.0.0.1:8080"},
                     {"Access-Control-Request-Method", "POST"},
                     {"Access-Control-Request-Headers", "content-type,velto-console-key"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 403);
  for (const char* allow : {"Access-Control-Allow-Origin", "Access-Control-Allow-Headers",
                            "Access-Control-Allow-Methods"})
    EXPECT_FALSE(preflight->has_header(allow)) << allow;

  // The printed address opens the page, which sets no cookie and sends the key in its header;
  // so does the address without the key, as a reload has it once the page dropped the key.
  for (const std::string& path : {"/console?key=" + key, std::string("/console")}) {
    const auto page = other.Get(path.c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_FALSE(page->has_header("Set-Cookie"));
    EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
    EXPECT_THAT(page->body, AllOf(HasSubstr("/console/api/commands"),
                                  HasSubstr(std::string("\"") + kConsoleKeyHeader + "\"")));
    EXPECT_THAT(page->body, Not(HasSubstr(key)));
  }
  const auto devices = other.Get("/console/api/devices", {{kConsoleKeyHeader, key}});
  ASSERT_TRUE(devices);
  EXPECT_EQ(devices->status, 200);
  EXPECT_THAT(devices->body, HasSubstr("Studio"));
  EXPECT_THAT(service->log().lines(), Contains(HasSubstr("GET /console 200")));
  EXPECT_THAT(service->log().lines(), Not(Contains(HasSubstr(key))));
}

TEST_F(DevServiceTest, TheConsoleRefusesCommandsItCannotSend) {
  const auto none = console_post("/console/api/commands", {{"action", "apps"}});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 409);
  EXPECT_THAT(none->body, HasSubstr("Connect this computer"));
  pair();
  const auto no_action = console_post("/console/api/commands", {{"args", Json::object()}});
  ASSERT_TRUE(no_action);
  EXPECT_EQ(no_action->status, 400);
  const auto unknown =
      console_post("/console/api/commands", {{"action", "apps"}, {"deviceId", "x"}});
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  const auto not_json = web->Post("/console/api/commands", "{", "application/json");
  ASSERT_TRUE(not_json);
  EXPECT_EQ(not_json->status, 400);
  EXPECT_EQ(web->Get("/console/api/commands/cmd-404")->status, 404);
}

TEST_F(DevServiceTest, TheRequestLogHasOneLinePerRequestAndNoSecret) {
  const std::string verifier = random_token(64);
  const auto page =
      open_sign_in("client=desktop&challenge=" + pkce_challenge(verifier) + "&state=state-value");
  ASSERT_TRUE(page);
  const auto link = callback_of(page->body);
  ASSERT_TRUE(link);
  const std::string code = util::first_query_value(*link, "code").value_or("");
  const Json tokens = data_of(api("POST", "/auth/native/exchange", std::nullopt,
                                  Json{{"code", code}, {"verifier", verifier}}));
  const std::string access = tokens.value("accessToken", "");
  const std::string refresh = tokens.value("refreshToken", "");
  api("POST", "/devices", access,
      Json{{"appVersion", "0.2.2"}, {"deviceId", "dev-1"}, {"name", "n"}, {"platform", "macos"}});
  api("POST", "/devices/dev-1/poll", access);
  api("POST", "/auth/refresh", std::nullopt, Json{{"refreshToken", refresh}});

  const auto lines = service->log().lines();
  EXPECT_THAT(lines, Contains(HasSubstr("GET /native-auth 200")));
  EXPECT_THAT(lines, Contains(HasSubstr("POST /api/v1/auth/native/exchange 200")));
  EXPECT_THAT(lines, Contains(HasSubstr("POST /api/v1/devices 201")));
  EXPECT_THAT(lines, Contains(HasSubstr("POST /api/v1/devices/dev-1/poll 200")));
  EXPECT_THAT(lines, Contains(HasSubstr("POST /api/v1/auth/refresh 200")));
  EXPECT_EQ(lines.size(), 5u);
  for (const std::string& secret : {code, verifier, access, refresh, std::string("state-value")})
    EXPECT_THAT(lines, Not(Contains(HasSubstr(secret)))) << secret;
}

}  // namespace
}  // namespace velto::devservice
