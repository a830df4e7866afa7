// The device API as the program meets it: sign-in code and PKCE, registration, the long poll,
// results, token renewal and unregistering, each device call checked against its bearer token.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <future>
#include <thread>

#include "devservice_fixture.hpp"
#include "platform/unique_fd.hpp"
#include "support/eventually.hpp"

namespace velto::devservice {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

// A TLS connection to the device API of its own, speaking raw HTTP.
class RawTlsClient {
 public:
  RawTlsClient(int port, const std::filesystem::path& ca_file) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!socket_ ||
        ::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      return;
    if (!context_ || SSL_CTX_load_verify_locations(context_.get(), ca_file.c_str(), nullptr) != 1)
      return;
    SSL_CTX_set_verify(context_.get(), SSL_VERIFY_PEER, nullptr);
    tls_.reset(SSL_new(context_.get()));
    connected_ = tls_ && SSL_set_fd(tls_.get(), socket_.get()) == 1 &&
                 SSL_set1_host(tls_.get(), "127.0.0.1") == 1 && SSL_connect(tls_.get()) == 1;
  }

  bool send(const std::string& bytes) {
    return connected_ && SSL_write(tls_.get(), bytes.data(), static_cast<int>(bytes.size())) ==
                             static_cast<int>(bytes.size());
  }
  // TLS's closing alert and the end of the stream; the socket still takes what comes.
  void end_sending() {
    SSL_shutdown(tls_.get());
    ::shutdown(socket_.get(), SHUT_WR);
  }

 private:
  platform::UniqueFd socket_{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_{SSL_CTX_new(TLS_client_method()),
                                                             &SSL_CTX_free};
  std::unique_ptr<SSL, decltype(&SSL_free)> tls_{nullptr, &SSL_free};
  bool connected_ = false;
};

// Waits until the computer's poll is waiting at the service.
bool wait_until_polling(DevService& service) {
  for (int i = 0; i < 2000; ++i) {
    for (const auto& device : service.state().devices())
      if (device.polling) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST_F(DevServiceTest, ASignedInComputerGetsTheConsolesCommandAndItsResultIsKeptOnce) {
  const PairedComputer computer = pair("dev-1");
  const std::string id = send_command("snapshot", {{"app", "Notes"}});

  const auto polled = api("POST", "/devices/dev-1/poll", computer.access_token);
  ASSERT_EQ(polled.status, 200) << polled.body;
  const Json command = data_of(polled)["command"];
  EXPECT_EQ(command["id"], id);
  EXPECT_EQ(command["action"], "snapshot");
  EXPECT_EQ(command["args"], Json({{"app", "Notes"}}));
  EXPECT_EQ(command["requester"], "Developer console");
  EXPECT_GT(command["expiresAt"].get<std::int64_t>(), now_millis());

  const Json result{{"commandId", id}, {"ok", true}, {"result", {{"elements", "[1] button"}}}};
  EXPECT_EQ(api("POST", "/devices/dev-1/results", computer.access_token, result).status, 200);
  const auto again = api("POST", "/devices/dev-1/results", computer.access_token, result);
  EXPECT_EQ(again.status, 409);

  const Json seen = console_get("/console/api/commands/" + id);
  EXPECT_EQ(seen["state"], "answered");
  EXPECT_EQ(seen["result"], result);
  EXPECT_EQ(seen["refusedDuplicates"], 1);
  EXPECT_EQ(console_get("/console/api/devices")[0]["name"], "Studio");
}

TEST_F(DevServiceTest, APollWaitsForACommandAndAnswersNoneWhenNoneComes) {
  const PairedComputer computer = pair();
  auto waiting = std::async(std::launch::async, [&] {
    return api("POST", "/devices/dev-1/poll", computer.access_token);
  });
  ASSERT_TRUE(wait_until_polling(*service));
  const std::string id = send_command("apps");
  const auto polled = waiting.get();
  EXPECT_EQ(data_of(polled)["command"]["id"], id);

  // Nothing more to do: the poll ends after its wait with no command, in the envelope.
  const auto empty = api("POST", "/devices/dev-1/poll", computer.access_token);
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, R"({"data":{"command":null},"success":true})");
}

TEST_F(DevServiceTest, ACommandSentAfterTheWaitingPollsClientWentAwayWaitsForTheNextPoll) {
  service.reset();
  start({.poll_wait = 30s});
  const PairedComputer computer = pair();
  const std::string poll_path = "/devices/dev-1/poll";
  std::shared_ptr<RawTlsClient> kept_open;
  // A client that gives up during its poll and closes the connection, as a program that quits
  // does; and one that ends only its sending side, whose socket would still take an answer.
  const std::vector<std::pair<std::string, std::function<void()>>> leavings = {
      {"closes",
       [&] {
         auto leaving = net::HttpClient::build({"VeltoApp/desktop test", 1s});
         ASSERT_TRUE(leaving);
         EXPECT_FALSE(leaving->send({"POST", service->api_base() + poll_path, computer.access_token,
                                     std::nullopt, testing_support::kTestBodyLimit}));
       }},
      {"ends its side",
       [&] {
         auto half_closed = std::make_shared<RawTlsClient>(service->api_port(), service->ca_file());
         ASSERT_TRUE(half_closed->send("POST /api/v1" + poll_path +
                                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                       computer.access_token + "\r\nContent-Length: 0\r\n\r\n"));
         ASSERT_TRUE(wait_until_polling(*service));
         half_closed->end_sending();
         kept_open = half_closed;
       }},
  };
  for (const auto& [name, leave] : leavings) {
    SCOPED_TRACE(name);
    leave();
    ASSERT_TRUE(service->state().devices()[0].polling);  // its poll still waits at the service

    const std::string id = send_command("apps");
    auto console = follow(id, "queued");
    // The forsaken poll ends without taking the command: it was never handed out.
    ASSERT_TRUE(
        testing_support::eventually([&] { return !service->state().devices()[0].polling; }, 10s));
    EXPECT_NE(console.wait_for(500ms), std::future_status::ready)
        << "handed to the poll whose client went away";
    const auto polled = api("POST", poll_path, computer.access_token);
    EXPECT_EQ(data_of(polled)["command"]["id"], id);
    EXPECT_EQ(console.get()["state"], "delivered");
    const Json result{{"commandId", id}, {"ok", true}, {"result", {{"apps", Json::array()}}}};
    EXPECT_EQ(api("POST", "/devices/dev-1/results", computer.access_token, result).status, 200);
    EXPECT_EQ(console_get("/console/api/commands/" + id)["state"], "answered");
  }
}

TEST_F(DevServiceTest, TheConsoleSeesEachStepOfACommandAsSoonAsItHappens) {
  const PairedComputer computer = pair();
  const std::string id = send_command("apps");
  auto queued = follow(id, "queued");
  ASSERT_EQ(data_of(api("POST", "/devices/dev-1/poll", computer.access_token))["command"]["id"],
            id);
  ASSERT_EQ(queued.wait_for(10s), std::future_status::ready) << "the console still shows queued";
  EXPECT_EQ(queued.get()["state"], "delivered");

  auto delivered = follow(id, "delivered");
  const Json result{{"commandId", id}, {"ok", false}, {"error", "DENIED"}};
  EXPECT_EQ(api("POST", "/devices/dev-1/results", computer.access_token, result).status, 200);
  ASSERT_EQ(delivered.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(delivered.get()["state"], "answered");
}

TEST_F(DevServiceTest, ACommandTakenAndNeverAnsweredExpiresAndALateResultStillShows) {
  service.reset();
  start({.poll_wait = 1s, .command_lifetime = 2s});
  const PairedComputer computer = pair();
  const std::string taken = send_command("apps");
  ASSERT_EQ(data_of(api("POST", "/devices/dev-1/poll", computer.access_token))["command"]["id"],
            taken);
  const std::string left = send_command("apps");  // never polled

  // The console following each command sees it expire when its time is up.
  auto delivered = follow(taken, "delivered");
  auto queued = follow(left, "queued");
  ASSERT_EQ(delivered.wait_for(10s), std::future_status::ready)
      << "the console still shows it delivered";
  EXPECT_EQ(delivered.get()["state"], "expired");
  ASSERT_EQ(queued.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(queued.get()["state"], "expired");

  // The computer did the work after all: its result is kept, marked late; a command that was
  // never handed out takes none.
  const auto result_for = [](const std::string& id) {
    return Json{{"commandId", id}, {"ok", true}, {"result", {{"apps", Json::array()}}}};
  };
  EXPECT_EQ(api("POST", "/devices/dev-1/results", computer.access_token, result_for(taken)).status,
            200);
  const Json seen = console_get("/console/api/commands/" + taken);
  EXPECT_EQ(seen["state"], "answered");
  EXPECT_EQ(seen["answeredLate"], true);
  EXPECT_EQ(seen["result"], result_for(taken));
  EXPECT_EQ(api("POST", "/devices/dev-1/results", computer.access_token, result_for(left)).status,
            409);
}

TEST_F(DevServiceTest, TheVerifierMustMatchTheChallengeAndACodeServesOneAttempt) {
  const std::string verifier = random_token(64);
  const std::string code = sign_in(verifier);
  const auto wrong = api("POST", "/auth/native/exchange", std::nullopt,
                         Json{{"code", code}, {"verifier", random_token(64)}});
  EXPECT_EQ(wrong.status, 400);
  EXPECT_THAT(wrong.body, HasSubstr("does not match"));
  // The code was used up by the failed attempt.
  const auto late = api("POST", "/auth/native/exchange", std::nullopt,
                        Json{{"code", code}, {"verifier", verifier}});
  EXPECT_EQ(late.status, 400);

  const std::string fresh = sign_in(verifier);
  const auto right = api("POST", "/auth/native/exchange", std::nullopt,
                         Json{{"code", fresh}, {"verifier", verifier}});
  EXPECT_EQ(right.status, 200);
  EXPECT_EQ(api("POST", "/auth/native/exchange", std::nullopt,
                Json{{"code", fresh}, {"verifier", verifier}})
                .status,
            400);
  EXPECT_EQ(api("POST", "/auth/native/exchange", std::nullopt, Json::array()).status, 400);
}

TEST_F(DevServiceTest, TheSignInPageRefusesLinksThatAreNotTheDesktopsPkceSignIn) {
  const std::string challenge = pkce_challenge(random_token(64));
  const std::string queries[] = {
      "client=desktop&challenge=" + challenge,                         // no state
      "client=web&challenge=" + challenge + "&state=s",                // another client
      "client=desktop&challenge=plain-verifier-text&state=s",          // not a digest
      "client=desktop&challenge=" + challenge.substr(1) + "&state=s",  // too short
  };
  for (const std::string& query : queries) {
    const auto page = open_sign_in(query);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 400) << query;
    EXPECT_FALSE(callback_of(page->body)) << query;
  }
  // A page, not a bare redirect, hands the code back: it sends the browser on to the link and
  // keeps it as a button. The state comes back exactly, beside the code.
  const auto page = open_sign_in("client=desktop&challenge=" + challenge + "&state=St4te-_x");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_FALSE(page->has_header("Location"));
  EXPECT_THAT(page->body, AllOf(HasSubstr(">Open Velto AI</a>"), HasSubstr("location.href")));
  const auto link = callback_of(page->body);
  ASSERT_TRUE(link) << page->body;
  EXPECT_EQ(link->scheme, "velto");
  EXPECT_EQ(link->host, "auth");
  EXPECT_EQ(link->path, "/callback");
  EXPECT_EQ(util::first_query_value(*link, "state"), "St4te-_x");
  EXPECT_EQ(util::first_query_value(*link, "code").value_or("").size(), 43u);
}

TEST_F(DevServiceTest, EveryDeviceCallChecksItsBearerToken) {
  const PairedComputer mine = pair("dev-1");
  const PairedComputer other = pair("dev-2");
  const Json result{{"commandId", "cmd-1"}, {"ok", false}, {"error", "DENIED"}};
  struct Call {
    const char* method;
    std::string path;
    std::optional<Json> body;
  };
  const Call calls[] = {{"POST", "/devices/dev-1/poll", std::nullopt},
                        {"POST", "/devices/dev-1/results", result},
                        {"DELETE", "/devices/dev-1", std::nullopt}};
  for (const auto& call : calls) {
    SCOPED_TRACE(std::string(call.method) + " " + call.path);
    EXPECT_EQ(api(call.method, call.path, std::nullopt, call.body).status, 401);
    EXPECT_EQ(api(call.method, call.path, "not-a-token", call.body).status, 401);
    EXPECT_EQ(api(call.method, call.path, mine.refresh_token, call.body).status, 401);
    EXPECT_EQ(api(call.method, call.path, other.access_token, call.body).status, 403);
  }
  EXPECT_EQ(api("POST", "/devices/dev-9/poll", mine.access_token).status, 404);
  EXPECT_EQ(api("POST", "/devices", std::nullopt,
                Json{{"appVersion", "0.2.2"}, {"deviceId", "x"}, {"name", "n"}, {"platform", "p"}})
                .status,
            401);
  // A session that registered one computer cannot register another.
  EXPECT_EQ(api("POST", "/devices", mine.access_token,
                Json{{"appVersion", "0.2.2"}, {"deviceId", "x"}, {"name", "n"}, {"platform", "p"}})
                .status,
            409);
}

TEST_F(DevServiceTest, ExpiredAccessTokensAreAnswered401AndRenewalRotatesBothTokens) {
  const PairedComputer computer = pair();
  auto waiting = std::async(std::launch::async, [&] {
    return api("POST", "/devices/dev-1/poll", computer.access_token);
  });
  ASSERT_TRUE(wait_until_polling(*service));
  ASSERT_TRUE(console_post("/console/api/expire-tokens", Json::object()));
  // The waiting poll learns it at once.
  EXPECT_EQ(waiting.get().status, 401);

  const auto renewed =
      api("POST", "/auth/refresh", std::nullopt, Json{{"refreshToken", computer.refresh_token}});
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  const std::string access = data_of(renewed)["accessToken"];
  const std::string refresh = data_of(renewed)["refreshToken"];
  EXPECT_NE(access, computer.access_token);
  EXPECT_NE(refresh, computer.refresh_token);
  EXPECT_EQ(api("POST", "/devices/dev-1/poll", access).status, 200);
  EXPECT_EQ(api("POST", "/devices/dev-1/poll", computer.access_token).status, 401);
  EXPECT_EQ(
      api("POST", "/auth/refresh", std::nullopt, Json{{"refreshToken", computer.refresh_token}})
          .status,
      401);
}

TEST_F(DevServiceTest, AccessTokensExpireOnTheirOwn) {
  service.reset();
  start({.token_lifetime = 1s, .poll_wait = 1s});
  const PairedComputer computer = pair();
  long status = 200;
  while (status == 200) status = api("POST", "/devices/dev-1/poll", computer.access_token).status;
  EXPECT_EQ(status, 401);
  EXPECT_EQ(
      api("POST", "/auth/refresh", std::nullopt, Json{{"refreshToken", computer.refresh_token}})
          .status,
      200);
}

TEST_F(DevServiceTest, AnUnregisteredComputerIsGoneForItsWaitingPollAndItsQueuedCommands) {
  const PairedComputer computer = pair();
  auto waiting = std::async(std::launch::async, [&] {
    return api("POST", "/devices/dev-1/poll", computer.access_token);
  });
  ASSERT_TRUE(wait_until_polling(*service));
  // Queued behind the poll's wake-up would be a race; the poll is answered 404 either way.
  EXPECT_EQ(api("DELETE", "/devices/dev-1", computer.access_token).status, 204);
  EXPECT_EQ(waiting.get().status, 404);
  EXPECT_EQ(api("POST", "/devices/dev-1/poll", computer.access_token).status, 404);
  EXPECT_EQ(
      api("POST", "/auth/refresh", std::nullopt, Json{{"refreshToken", computer.refresh_token}})
          .status,
      401);
  EXPECT_EQ(console_get("/console/api/devices"), Json::array());
  const auto sent = console_post("/console/api/commands", {{"action", "apps"}});
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->status, 409);
}

TEST_F(DevServiceTest, ResultsMustBeWellFormedAndForACommandHandedToThisComputer) {
  const PairedComputer computer = pair("dev-1");
  const PairedComputer other = pair("dev-2");
  const std::string queued = send_command("apps");  // for dev-2, connected last
  const std::string id =
      util::parse_json(
          console_post("/console/api/commands", {{"action", "apps"}, {"deviceId", "dev-1"}})->body)
          ->value("id", "");
  ASSERT_EQ(data_of(api("POST", "/devices/dev-1/poll", computer.access_token))["command"]["id"],
            id);
  const Json refused[] = {
      {{"commandId", id}, {"ok", true}},                                   // no result
      {{"commandId", id}, {"ok", true}, {"result", Json::array()}},        // not an object
      {{"commandId", id}, {"ok", false}},                                  // no error
      {{"commandId", id}, {"ok", false}, {"error", "E"}, {"result", {}}},  // both
      {{"commandId", id}, {"ok", "yes"}, {"result", Json::object()}},      // ok not boolean
  };
  for (const auto& body : refused)
    EXPECT_EQ(api("POST", "/devices/dev-1/results", computer.access_token, body).status, 400)
        << body.dump();
  // Another computer's command, and one not handed out yet.
  EXPECT_EQ(api("POST", "/devices/dev-1/results", computer.access_token,
                Json{{"commandId", queued}, {"ok", false}, {"error", "E"}})
                .status,
            404);
  EXPECT_EQ(api("POST", "/devices/dev-2/results", other.access_token,
                Json{{"commandId", queued}, {"ok", false}, {"error", "E"}})
                .status,
            409);
  EXPECT_EQ(api("POST", "/devices/dev-1/results", computer.access_token,
                Json{{"commandId", id}, {"ok", false}, {"error", "PAUSED"}})
                .status,
            200);
}

TEST_F(DevServiceTest, TheUpdateManifestOffersTheRunningVersion) {
  auto client = net::HttpClient::build({"t", 10s});
  ASSERT_TRUE(client);
  const auto manifest = client->send(
      {"GET", service->update_url(), std::nullopt, std::nullopt, testing_support::kTestBodyLimit});
  ASSERT_TRUE(manifest) << manifest.error().text;
  const auto body = util::parse_json(manifest->body);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->value("version", ""), VELTO_VERSION);
}

}  // namespace
}  // namespace velto::devservice
