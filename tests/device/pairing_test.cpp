#include "device/pairing.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "computer/approvals.hpp"
#include "device_fixture.hpp"

namespace velto::device::testing {
namespace {

using ::testing::HasSubstr;

constexpr const char* kConnected =
    "Your AI coworkers can now ask to use apps on this computer. You approve each app the first "
    "time.";
constexpr const char* kHint =
    "\n\nOne more step: macOS will ask you to allow Velto AI under Privacy & Security > "
    "Accessibility. That lets it read and click in apps you approve.";

TEST(DeviceName, TrailingLocalSuffixesGoAndNothingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"Studio.local", "Studio"},
      {"Studio.local.local", "Studio"},
      {"Studio.LOCAL", "Studio.LOCAL"},
      {".local", "My computer"},
      {"", "My computer"},
      {" Studio .local", " Studio "},
      {"local", "local"},
  };
  for (const auto& [host, name] : cases) EXPECT_EQ(device_name(host), name) << host;
}

class PairingTest : public DeviceTest {
 protected:
  void exchange_answers(Answer answer) { service.queue("POST /auth/native/exchange", answer); }
  void pair_now() { complete_pairing(app, "the-code", "the-verifier"); }
  std::string failure_text() {
    const auto shown = dialogs_when(1);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Couldn't connect this computer");
    return shown.empty() ? "" : shown[0].message;
  }
};

TEST_F(PairingTest, PairsRegistersStoresTellsTheUserWithTheHintAndStartsPolling) {
  platform::sim::set_trusted(false);
  exchange_answers(Answer::json(200, {{"accessToken", "a1"}, {"refreshToken", "r1"}}));
  service.queue("POST /devices", Answer::with(201));
  service.otherwise([&](const RecordedRequest&) {  // the new device's long polls
    service.pause(200ms);
    return Answer::with(200, "{}");
  });

  pair_now();

  const auto exchange = service.requests("POST /auth/native/exchange");
  ASSERT_EQ(exchange.size(), 1u);
  EXPECT_EQ(exchange[0].body, R"({"code":"the-code","verifier":"the-verifier"})");
  EXPECT_EQ(exchange[0].headers.at("user-agent"), "VeltoApp/desktop " VELTO_VERSION);
  EXPECT_FALSE(exchange[0].headers.contains("authorization"));

  const auto registration = service.requests("POST /devices");
  ASSERT_EQ(registration.size(), 1u);
  EXPECT_EQ(registration[0].headers.at("authorization"), "Bearer a1");
  EXPECT_EQ(registration[0].headers.at("content-type"), "application/json");
  const Json body = body_of(registration[0]);
  const std::string id = body.value("deviceId", "");
  EXPECT_TRUE(
      std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                      "[0-9a-f]{12}")))
      << id;
  EXPECT_EQ(registration[0].body, Json({{"appVersion", VELTO_VERSION},
                                        {"deviceId", id},
                                        {"name", device_name(host_name())},
                                        {"platform", "macos"}})
                                      .dump());

  EXPECT_EQ(current(app), (Pairing{id, "a1", "r1"}));
  EXPECT_EQ(stored_file(), Json({{"device_id", id}}).dump());
  EXPECT_EQ(item(kAccessTokenAccount), "a1");
  const auto shown = dialogs_when(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Computer connected");
  EXPECT_EQ(shown[0].message, std::string(kConnected) + kHint);
  EXPECT_EQ(shown[0].kind, platform::DialogKind::Info);
  EXPECT_TRUE(shown[0].buttons.empty());
  EXPECT_EQ(platform::sim::accessibility_prompts(), 1);
  EXPECT_TRUE(service.wait_for_count("POST /devices/" + id + "/poll", 1));
}

TEST_F(PairingTest, WithAccessibilityGrantedTheDialogHasNoHintAndNoPromptIsShown) {
  exchange_answers(Answer::json(
      200, {{"success", false}, {"data", {{"accessToken", "a1"}, {"refreshToken", "r1"}}}}));
  service.queue("POST /devices", Answer::with(200));
  pair_now();
  const auto shown = dialogs_when(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, kConnected);
  EXPECT_EQ(platform::sim::accessibility_prompts(), 0);
  EXPECT_EQ(current(app)->access_token, "a1");  // read from inside the envelope
}

TEST_F(PairingTest, AFailedExchangeShowsWhyAndSendsNoRegistration) {
  const std::pair<Answer, std::string> cases[] = {
      {Answer::with(400, R"({"accessToken":"a","refreshToken":"r"})"),
       "The sign-in code expired. Try Connect this computer again."},
      {Answer::with(401), "The sign-in code expired. Try Connect this computer again."},
      {Answer::json(200, {{"refreshToken", "r"}}), "No access token"},
      {Answer::json(200, {{"accessToken", 5}, {"refreshToken", "r"}}), "No access token"},
      {Answer::json(200, {{"accessToken", "a"}}), "No refresh token"},
      {Answer::with(200, "<html>"), "error decoding response body: the answer is not JSON"},
      {Answer::with(200, deep_tokens()),
       "error decoding response body: the answer is nested deeper than 128 levels"},
      {Answer::without_end(R"({"accessToken":")"), "the answer is larger than 262144 bytes"},
      {moved_away(307), "a redirect to another origin was not followed"},
      {moved_away(308), "a redirect to another origin was not followed"},
      {Answer::dropped(), ""},
  };
  for (const auto& [answer, text] : cases) {
    const std::size_t before = fw->dialogs_shown().size();
    exchange_answers(answer);
    pair_now();
    ASSERT_TRUE(eventually([&] { return fw->dialogs_shown().size() == before + 1; }));
    const auto dialog = fw->dialogs_shown().back();
    EXPECT_EQ(dialog.title, "Couldn't connect this computer");
    if (text.empty()) {
      EXPECT_FALSE(dialog.message.empty());
    } else {
      EXPECT_THAT(dialog.message, HasSubstr(text));
    }
  }
  EXPECT_EQ(service.count("POST /devices"), 0u);
  EXPECT_EQ(sent_elsewhere(), 0u);
  EXPECT_FALSE(is_paired(app));
  EXPECT_FALSE(std::filesystem::exists(pairing_path()));
  EXPECT_FALSE(polling());
}

TEST_F(PairingTest, ARefusedRegistrationStoresNothing) {
  const std::pair<Answer, std::string> cases[] = {
      {Answer::with(403, R"({"error":"no"})"),
       "Server refused this computer (HTTP 403 Forbidden)."},
      {moved_away(307), "a redirect to another origin was not followed: https://localhost:"},
      {moved_away(308), "a redirect to another origin was not followed: https://localhost:"},
  };
  for (const auto& [answer, text] : cases) {
    const std::size_t before = fw->dialogs_shown().size();
    exchange_answers(Answer::json(200, {{"accessToken", "a1"}, {"refreshToken", "r1"}}));
    service.queue("POST /devices", answer);
    pair_now();
    ASSERT_TRUE(eventually([&] { return fw->dialogs_shown().size() == before + 1; }));
    EXPECT_EQ(fw->dialogs_shown().back().title, "Couldn't connect this computer");
    EXPECT_THAT(fw->dialogs_shown().back().message, ::testing::StartsWith(text));
  }
  EXPECT_EQ(sent_elsewhere(), 0u);  // the access token stayed with the service
  EXPECT_FALSE(is_paired(app));
  EXPECT_FALSE(std::filesystem::exists(pairing_path()));
  EXPECT_EQ(item(kAccessTokenAccount), std::nullopt);
  EXPECT_FALSE(polling());
}

TEST_F(PairingTest, AnUnreachableServiceIsReportedInCurlsWords) {
  ::setenv("VELTO_API_BASE", "https://127.0.0.1:1/api/v1", 1);
  pair_now();
  EXPECT_THAT(failure_text(), HasSubstr("127.0.0.1"));
}

TEST_F(PairingTest, PairingAgainKeepsTheDeviceIdAndReplacesTheTokens) {
  service.on("POST /devices/dev-1/poll", [&](const RecordedRequest&) {
    service.pause(200ms);
    return Answer::with(200, "{}");
  });
  paired({"dev-1", "a-old", "r-old"});
  start_polling(app);
  exchange_answers(Answer::json(200, {{"accessToken", "a-new"}, {"refreshToken", "r-new"}}));
  service.queue("POST /devices", Answer::with(204));

  pair_now();
  EXPECT_EQ(body_of(service.requests("POST /devices").at(0)).value("deviceId", ""), "dev-1");
  EXPECT_EQ(current(app), (Pairing{"dev-1", "a-new", "r-new"}));
  EXPECT_EQ(item(kRefreshTokenAccount), "r-new");
  // The task that was running carries on with the new token; no second task polls beside it.
  ASSERT_TRUE(service.wait_for([](const auto& all) {
    for (const auto& r : all)
      if (r.route == "POST /devices/dev-1/poll" && r.headers.at("authorization") == "Bearer a-new")
        return true;
    return false;
  }));
  const auto polls = service.requests("POST /devices/dev-1/poll");
  for (std::size_t i = 1; i < polls.size(); ++i)
    EXPECT_GE(polls[i].received, polls[i - 1].answered);
}

TEST_F(PairingTest, ADisconnectMovedElsewhereSendsNothingThereAndUnpairsAllTheSame) {
  for (const int status : {307, 308}) {
    paired({"dev-1", "a1", "r1"});
    service.queue("DELETE /devices/dev-1", moved_away(status));
    disconnect(app);
    EXPECT_FALSE(is_paired(app));
    EXPECT_EQ(item(kAccessTokenAccount), std::nullopt);
  }
  EXPECT_EQ(service.count("DELETE /devices/dev-1"), 2u);
  EXPECT_EQ(sent_elsewhere(), 0u);
  EXPECT_TRUE(fw->dialogs_shown().empty());
}

TEST_F(PairingTest, DisconnectUnregistersAndForgetsEvenWithoutANetwork) {
  for (const bool reachable : {true, false}) {
    paired({"dev-1", "a1", "r1"});
    app.state<computer::ComputerState>().approvals.lock()->insert("notes");
    app.state<computer::ComputerState>().temporary_approvals.lock()->insert("safari");
    service.queue("DELETE /devices/dev-1", Answer::with(500));
    if (!reachable) ::setenv("VELTO_API_BASE", "https://127.0.0.1:1/api/v1", 1);

    disconnect(app);
    EXPECT_EQ(service.count("DELETE /devices/dev-1"), 1u);  // the unreachable one never arrives
    EXPECT_FALSE(is_paired(app));
    EXPECT_FALSE(std::filesystem::exists(pairing_path()));
    EXPECT_EQ(item(kAccessTokenAccount), std::nullopt);
    EXPECT_EQ(item(kRefreshTokenAccount), std::nullopt);
    EXPECT_TRUE(app.state<computer::ComputerState>().approvals.lock()->empty());
    EXPECT_TRUE(app.state<computer::ComputerState>().temporary_approvals.lock()->empty());
    EXPECT_EQ(testing_support::read_file(*computer::approvals_file(app)), "[]");
  }
  EXPECT_EQ(service.requests("DELETE /devices/dev-1").at(0).headers.at("authorization"),
            "Bearer a1");
  EXPECT_TRUE(fw->dialogs_shown().empty());
}

}  // namespace
}  // namespace velto::device::testing
