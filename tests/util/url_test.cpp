#include "util/url.hpp"

#include <gtest/gtest.h>

namespace velto::util {
namespace {

TEST(ParseUrl, ReadsTheParts) {
  const auto u = parse_url(" HTTPS://User:pw@App.Example.COM:0443/a/../b%20c?x=1#frag\n");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->host, "app.example.com");
  EXPECT_EQ(u->port, 443);
  EXPECT_EQ(u->path, "/b%20c");
  EXPECT_EQ(u->query, "x=1");
  EXPECT_EQ(u->fragment, "frag");

  const auto bare = parse_url("https://example.com");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->path, "/");
  EXPECT_FALSE(bare->port);
  EXPECT_EQ(effective_port(*bare), 443);
  EXPECT_FALSE(bare->query);
  EXPECT_EQ(parse_url("https://example.com/?")->query, "");
}

TEST(ParseUrl, CustomSchemesKeepTheirHostCase) {
  const auto u = parse_url("velto://AUTH/callback?code=a");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->host, "AUTH");
  EXPECT_EQ(u->path, "/callback");
  EXPECT_FALSE(effective_port(*u));
}

TEST(ParseUrl, UrlsWithoutAuthorityHaveNoHost) {
  for (const char* text :
       {"mailto:a@example.com", "about:blank", "data:text/plain,a//b", "blob:https://example.com/1",
        "javascript:alert(1)", "velto:auth/callback", "velto:/auth/callback"}) {
    const auto u = parse_url(text);
    ASSERT_TRUE(u) << text;
    EXPECT_FALSE(u->host) << text;
  }
  EXPECT_EQ(parse_url("mailto:a@example.com?subject=x")->query, "subject=x");
}

TEST(ParseUrl, RefusesWhatIsNotAnAbsoluteUrl) {
  for (const char* text : {"", "not a url", "/relative", "1abc://x", ":x", "https:example.com",
                           "https://", "https://exa mple.com/", "https://h:99999/"})
    EXPECT_FALSE(parse_url(text)) << text;
}

TEST(OriginText, LeavesOutTheDefaultPortAndThePath) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://app.example.com", "https://app.example.com"},
      {"HTTPS://App.Example.com:443/agents?x#y", "https://app.example.com"},
      {"https://app.example.com:8443", "https://app.example.com:8443"},
      {"http://127.0.0.1:47100/", "http://127.0.0.1:47100"},
      {"http://127.0.0.1:80", "http://127.0.0.1"},
      {"http://127.0.0.1:443", "http://127.0.0.1:443"},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(origin_text(*parse_url(url)), origin) << url;
  EXPECT_FALSE(origin_text(*parse_url("blob:https://app.example.com/1")));
}

TEST(FormUrlencoded, ParsesPairsInOrderAndDecodes) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(parse_form_urlencoded("a=1&&b&c=x=y&a=2&=v"),
            (Pairs{{"a", "1"}, {"b", ""}, {"c", "x=y"}, {"a", "2"}, {"", "v"}}));
  EXPECT_EQ(parse_form_urlencoded("k=a+b%2B%26%3d%zz%4"), (Pairs{{"k", "a b+&=%zz%4"}}));
  EXPECT_EQ(parse_form_urlencoded("k=%C3%A9%FF"), (Pairs{{"k", "é\xEF\xBF\xBD"}}));
  EXPECT_TRUE(parse_form_urlencoded("").empty());
}

TEST(FormUrlencoded, SerializesBytes) {
  EXPECT_EQ(form_urlencode("aZ09*-._ ~+&=/%é\x01"), "aZ09*-._+%7E%2B%26%3D%2F%25%C3%A9%01");
  EXPECT_EQ(parse_form_urlencoded("k=" + form_urlencode("a+b&c=d e"))[0].second, "a+b&c=d e");
}

}  // namespace
}  // namespace velto::util
