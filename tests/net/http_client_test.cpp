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
                           util::Json{{"zeta", 1}, {"alpha", {{"b", true}, {"a", nullptr}}}}});
  ASSERT_TRUE(posted) << posted.error().text;
  EXPECT_EQ(posted->status, 403);
  EXPECT_EQ(posted->body, R"({"why":"no"})");
  EXPECT_EQ(posted->headers.at("content-type"), "application/json");

  auto deleted = http.send({"DELETE", service.base_url() + "/things/7", "s3cret", std::nullopt});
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

TEST_F(HttpClientTest, PostWithoutBodyAndWithoutTokenSendsNeither) {
  service.queue("POST /poll", Answer::with(200, "{}"));
  auto answer = client().send({"POST", service.base_url() + "/poll", std::nullopt, std::nullopt});
  ASSERT_TRUE(answer) << answer.error().text;
  const auto seen = service.requests("POST /poll");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].headers.contains("authorization"));
  EXPECT_EQ(seen[0].headers.at("content-length"), "0");
}

TEST_F(HttpClientTest, TimeOutCutConnectionAndRefusedPortAreErrorsWithCurlsText) {
  service.queue("POST /slow", Answer::late(3s));
  service.queue("POST /cut", Answer::dropped());
  const HttpClient http = client(300ms);

  auto slow = http.send({"POST", service.base_url() + "/slow", std::nullopt, std::nullopt});
  ASSERT_FALSE(slow);
  EXPECT_THAT(slow.error().text, HasSubstr("timed out"));

  auto cut = http.send({"POST", service.base_url() + "/cut", std::nullopt, std::nullopt});
  ASSERT_FALSE(cut);
  EXPECT_FALSE(cut.error().text.empty());

  auto refused = http.send({"POST", "https://127.0.0.1:1/x", std::nullopt, std::nullopt});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().text, HasSubstr("127.0.0.1"));
}

TEST_F(HttpClientTest, OnlyTheSystemsTrustAndTheExtraAuthorityCount) {
  ::unsetenv("VELTO_CA_FILE");
  auto untrusted = client().send({"GET", service.base_url() + "/x", std::nullopt, std::nullopt});
  ASSERT_FALSE(untrusted);
  EXPECT_THAT(untrusted.error().text, HasSubstr("certificate"));

  ::setenv("VELTO_CA_FILE", "/nonexistent/ca.pem", 1);
  auto missing = HttpClient::build({"Tester/1.0", 1s});
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().text, HasSubstr("VELTO_CA_FILE"));
}

TEST_F(HttpClientTest, PlainHttpIsRefused) {
  auto answer = client().send({"GET", "http://127.0.0.1:1/x", "tok", std::nullopt});
  ASSERT_FALSE(answer);
  EXPECT_THAT(answer.error().text, HasSubstr("http"));
}

TEST_F(HttpClientTest, ARedirectToAnotherHostIsFollowedWithoutTheToken) {
  service.queue("GET /here", Answer::with(307).header(
                                 "Location", service.other_host_origin() + "/api/v1/there"));
  service.queue("GET /there", Answer::with(200, R"({"ok":true})"));
  auto answer = client().send({"GET", service.base_url() + "/here", "s3cret", std::nullopt});
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->status, 200);
  const auto there = service.requests("GET /there");
  ASSERT_EQ(there.size(), 1u);
  EXPECT_FALSE(there[0].headers.contains("authorization"));
}

TEST(ReasonPhrase, StandardPhrasesAndNoneForUnknownCodes) {
  EXPECT_EQ(reason_phrase(403), "Forbidden");
  EXPECT_EQ(reason_phrase(503), "Service Unavailable");
  EXPECT_EQ(reason_phrase(299), "");
}

}  // namespace
}  // namespace velto::net
