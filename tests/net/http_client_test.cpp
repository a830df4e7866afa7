#include "net/http_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/env_guard.hpp"
#include "support/test_service.hpp"

namespace velto::net {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing_support::Answer;
using testing_support::EnvGuard;
using testing_support::TestService;

class HttpClientTest : public ::testing::Test {
 protected:
  HttpClientTest() { ::setenv("VELTO_CA_FILE", service.ca_file().c_str(), 1); }

  static HttpClient client(std::chrono::milliseconds timeout = 5s) {
    auto built = HttpClient::build({"Tester/1.0", timeout});
    EXPECT_TRUE(built) << built.error().text;
    return std::move(*built);
  }

  EnvGuard ca_guard{"VELTO_CA_FILE"};
  TestService service;
};

TEST_F(HttpClientTest, SendsMethodAgentTokenAndCompactSortedJsonAndReadsTheAnswer) {
  service.queue("POST /things", Answer::with(403, R"({"why":"no"})"));
  service.queue("DELETE /things/7", Answer::with(204));
  const HttpClient http = client();

  auto posted = http.send({"POST", service.base_url() + "/things", "s3cret",
                           util::Json{{"zeta", 1}, {"alpha", {{"b", true}, {"a", nullptr}}}},
                           testing_support::kTestBodyLimit});
  ASSERT_TRUE(posted) << posted.error().text;
  EXPECT_EQ(posted->status, 403);
  EXPECT_EQ(posted->body, R"({"why":"no"})");
  EXPECT_EQ(posted->headers.at("content-type"), "application/json");

  auto deleted = http.send({"DELETE", service.base_url() + "/things/7", "s3cret", std::nullopt,
                            testing_support::kTestBodyLimit});
  ASSERT_TRUE(deleted) << deleted.error().text;
  EXPECT_EQ(deleted->status, 204);

  const auto seen = service.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/api/v1/things");
  EXPECT_EQ(seen[0].headers.at("user-agent"), "Tester/1.0");
  EXPECT_EQ(seen[0].headers.at("authorization"), "Bearer s3cret");
  EXPECT_EQ(seen[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(seen[0].body, R"({"alpha":{"a":null,"b":true},"zeta":1})");
  EXPECT_EQ(seen[1].method, "DELETE");
  EXPECT_EQ(seen[1].body, "");
  EXPECT_FALSE(seen[1].headers.contains("content-type"));
}

// A POST without a body sends no body and no content type (a length of 0 says there is none),
// also on a client whose previous request carried JSON.
TEST_F(HttpClientTest, PostWithoutBodyAndWithoutTokenSendsNeither) {
  service.queue("POST /results", Answer::with(200, "{}"));
  service.queue("POST /poll", Answer::with(200, "{}"));
  const HttpClient http = client();
  auto posted = http.send({"POST", service.base_url() + "/results", std::nullopt,
                           util::Json{{"ok", true}}, testing_support::kTestBodyLimit});
  ASSERT_TRUE(posted) << posted.error().text;
  auto answer = http.send({"POST", service.base_url() + "/poll", std::nullopt, std::nullopt,
                           testing_support::kTestBodyLimit});
  ASSERT_TRUE(answer) << answer.error().text;
  const auto with_json = service.requests("POST /results");
  ASSERT_EQ(with_json.size(), 1u);
  EXPECT_EQ(with_json[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(with_json[0].body, R"({"ok":true})");
  const auto seen = service.requests("POST /poll");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].headers.contains("authorization"));
  EXPECT_FALSE(seen[0].headers.contains("content-type"));
  EXPECT_EQ(seen[0].headers.at("content-length"), "0");
  EXPECT_EQ(seen[0].body, "");
}

TEST_F(HttpClientTest, TimeOutCutConnectionAndRefusedPortAreErrorsWithCurlsText) {
  service.queue("POST /slow", Answer::late(3s));
  service.queue("POST /cut", Answer::dropped());
  const HttpClient http = client(300ms);

  auto slow = http.send({"POST", service.base_url() + "/slow", std::nullopt, std::nullopt,
                         testing_support::kTestBodyLimit});
  ASSERT_FALSE(slow);
  EXPECT_THAT(slow.error().text, HasSubstr("timed out"));

  auto cut = http.send({"POST", service.base_url() + "/cut", std::nullopt, std::nullopt,
                        testing_support::kTestBodyLimit});
  ASSERT_FALSE(cut);
  EXPECT_FALSE(cut.error().text.empty());

  auto refused = http.send({"POST", "https://127.0.0.1:1/x", std::nullopt, std::nullopt,
                            testing_support::kTestBodyLimit});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().text, HasSubstr("127.0.0.1"));
}

TEST_F(HttpClientTest, OnlyTheSystemsTrustAndTheExtraAuthorityCount) {
  ::unsetenv("VELTO_CA_FILE");
  auto untrusted = client().send({"GET", service.base_url() + "/x", std::nullopt, std::nullopt,
                                  testing_support::kTestBodyLimit});
  ASSERT_FALSE(untrusted);
  EXPECT_THAT(untrusted.error().text, HasSubstr("certificate"));

  ::setenv("VELTO_CA_FILE", "/nonexistent/ca.pem", 1);
  auto missing = HttpClient::build({"Tester/1.0", 1s});
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().text, HasSubstr("VELTO_CA_FILE"));
}

TEST_F(HttpClientTest, PlainHttpIsRefused) {
  auto answer = client().send(
      {"GET", "http://127.0.0.1:1/x", "tok", std::nullopt, testing_support::kTestBodyLimit});
  ASSERT_FALSE(answer);
  EXPECT_THAT(answer.error().text, HasSubstr("http"));
}

TEST_F(HttpClientTest, ARequestWithCredentialsFollowsRedirectsOnlyWithinItsOrigin) {
  const std::string elsewhere = service.other_host_origin() + "/api/v1/there";
  service.on("GET /there", [](const auto&) { return Answer::with(200, R"({"ok":true})"); });
  service.on("POST /there", [](const auto&) { return Answer::with(200, R"({"ok":true})"); });
  service.on("POST /here", [](const auto&) { return Answer::with(200, R"({"here":true})"); });
  const HttpClient http = client();

  // A bearer token, or a token in the body: a 307 would send either on to the other host.
  service.queue("GET /away", Answer::with(307).header("Location", elsewhere));
  service.queue("POST /away", Answer::with(308).header("Location", elsewhere));
  auto with_bearer = http.send({"GET", service.base_url() + "/away", "s3cret", std::nullopt,
                                testing_support::kTestBodyLimit});
  auto with_body = http.send({"POST", service.base_url() + "/away", std::nullopt,
                              util::Json{{"refreshToken", "r1"}}, testing_support::kTestBodyLimit});
  for (const auto& refused : {with_bearer, with_body}) {
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().text, HasSubstr("another origin"));
  }
  EXPECT_EQ(service.count("GET /there") + service.count("POST /there"), 0u);

  // Within the origin, a relative address is followed with the token and the body.
  service.queue("POST /move", Answer::with(307).header("Location", "/api/v1/here"));
  auto moved = http.send({"POST", service.base_url() + "/move", "s3cret",
                          util::Json{{"refreshToken", "r1"}}, testing_support::kTestBodyLimit});
  ASSERT_TRUE(moved) << moved.error().text;
  EXPECT_EQ(moved->body, R"({"here":true})");
  const auto here = service.requests("POST /here");
  ASSERT_EQ(here.size(), 1u);
  EXPECT_EQ(here[0].headers.at("authorization"), "Bearer s3cret");
  EXPECT_EQ(here[0].body, R"({"refreshToken":"r1"})");
}

TEST_F(HttpClientTest, ARequestWithoutCredentialsMayFollowAnyHttpsRedirect) {
  service.queue("GET /here", Answer::with(302).header(
                                 "Location", service.other_host_origin() + "/api/v1/there"));
  service.queue("GET /there", Answer::with(200, R"({"ok":true})"));
  auto answer = client().send({.method = "GET",
                               .url = service.base_url() + "/here",
                               .bearer = std::nullopt,
                               .json = std::nullopt,
                               .body_limit = testing_support::kTestBodyLimit,
                               .redirects = Redirects::AnyHttps});
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(service.count("GET /there"), 1u);
}

TEST_F(HttpClientTest, AnAnswerPastTheRequestsLimitIsAnErrorAnnouncedOrNot) {
  constexpr std::size_t kLimit = 1000;
  const std::string exactly(kLimit, 'a');
  struct Case {
    const char* name;
    Answer answer;
    bool taken;
  };
  const Case cases[] = {
      {"exactly the limit", Answer::with(200, exactly), true},
      {"one byte more, announced", Answer::with(200, exactly + "a"), false},
      {"an error status's body", Answer::with(500, exactly + "a"), false},
      {"a body without end", Answer::without_end(), false},
  };
  const HttpClient http = client();
  for (const auto& c : cases) {
    service.queue("GET /big", c.answer);
    std::string streamed;
    const auto into_sink = [&streamed](std::string_view chunk, std::optional<std::uint64_t>) {
      streamed += chunk;
      return true;
    };
    const Request request{"GET", service.base_url() + "/big", std::nullopt, std::nullopt, kLimit};
    auto held = http.send(request);
    service.queue("GET /big", c.answer);
    auto sunk = http.send_to(request, into_sink);
    for (const auto& answer : {held, sunk}) {
      if (c.taken) {
        ASSERT_TRUE(answer) << c.name << ": " << answer.error().text;
      } else {
        ASSERT_FALSE(answer) << c.name;
        EXPECT_THAT(answer.error().text, HasSubstr("larger than 1000 bytes")) << c.name;
      }
    }
    EXPECT_LE(streamed.size(), kLimit) << c.name;
  }
}

TEST(ReasonPhrase, StandardPhrasesAndNoneForUnknownCodes) {
  EXPECT_EQ(reason_phrase(403), "Forbidden");
  EXPECT_EQ(reason_phrase(503), "Service Unavailable");
  EXPECT_EQ(reason_phrase(299), "");
  // As a status is shown to a person: a code without a phrase stands alone.
  EXPECT_EQ(status_text(403), "403 Forbidden");
  EXPECT_EQ(status_text(299), "299");
}

}  // namespace
}  // namespace velto::net
