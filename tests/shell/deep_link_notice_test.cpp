#include <gtest/gtest.h>

#include "running_app.hpp"
#include "shell/app.hpp"
#include "shell/app_events.hpp"
#include "shell/login.hpp"
#include "util/url.hpp"

namespace velto {
namespace {

using testing_support::RunningApp;

TEST(DeepLinkNotice, OnlyAJsonArrayOfUrlsIsRead) {
  using Urls = std::vector<std::string>;
  const std::pair<std::string, std::optional<Urls>> cases[] = {
      {R"(["velto://auth/callback?code=a&state=b"])", Urls{"velto://auth/callback?code=a&state=b"}},
      {R"(["velto://one", "https://two.example/x"])", Urls{"velto://one", "https://two.example/x"}},
      {"[]", Urls{}},
      {R"("velto://auth/callback")", std::nullopt},
      {R"({"url": "velto://auth/callback"})", std::nullopt},
      {R"(["velto://one", 5])", std::nullopt},
      {R"(["velto://one", "not a url"])", std::nullopt},
      {R"([["velto://nested"]])", std::nullopt},
      {"[\"velto://one\"", std::nullopt},
      {"", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& [payload, expected] : cases)
    EXPECT_EQ(read_url_list(payload), expected) << payload;
}

// Starts a web sign-in and returns its state, read back from the page opened in the browser.
std::string begin_web_sign_in(RunningApp& running) {
  begin_login(*running.app, LoginPurpose::Web);
  const auto opened = running.fw->opened_urls();
  return util::first_query_value(*util::parse_url(opened.back()), "state").value();
}

TEST(DeepLinkNotice, EachUrlGoesToTheLoginHandlerInOrder) {
  RunningApp running;
  running.start();
  std::string state;
  running.fw->run_and_wait([&] { state = begin_web_sign_in(running); });
  const auto main = running.fw->headless_window("main");
  running.fw->request_close("main");

  // The first link completes the sign-in; the second finds nothing pending any more.
  testing::internal::CaptureStderr();
  running.fw->deliver_open_urls(R"(["velto://auth/callback?code=first&state=)" + state +
                                R"(", "velto://auth/callback?code=second&state=)" + state + "\"]");
  running.settle();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[login] deeplink state gak cocok, diabaikan\n");
  EXPECT_TRUE(main->url().starts_with(std::string(VELTO_WEB_ORIGIN) +
                                      "/native-auth/complete#code=first&verifier="));
  EXPECT_TRUE(main->is_visible());
}

TEST(DeepLinkNotice, AnUnreadableNoticeIsDroppedSilently) {
  RunningApp running;
  running.start();
  std::string state;
  running.fw->run_and_wait([&] { state = begin_web_sign_in(running); });
  testing::internal::CaptureStderr();
  running.fw->deliver_open_urls(R"(["velto://auth/callback?code=c&state=)" + state + R"(", 1])");
  running.fw->deliver_open_urls("velto://auth/callback?code=c&state=" + state);
  running.settle();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The sign-in is still pending: the notices never reached it.
  EXPECT_TRUE(running.app->state<PendingLogin>().take_matching(state));
}

}  // namespace
}  // namespace velto
