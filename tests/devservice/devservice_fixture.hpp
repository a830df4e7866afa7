#pragma once
// The development service started in the test's process on free ports, spoken to as its peers
// speak to it: the program's own HTTP client over HTTPS for the device API (trusting the
// service's authority through VELTO_CA_FILE), and a plain HTTP client for the web app.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dev_service.hpp"
#include "net/http_client.hpp"
#include "shell/login.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "support/test_service.hpp"
#include "util/json.hpp"
#include "util/url.hpp"
#include "web_app.hpp"

namespace velto::devservice {

using namespace std::chrono_literals;
using util::Json;

// A computer paired with the service as the program pairs: its id and tokens.
struct PairedComputer {
  std::string device_id;
  std::string access_token;
  std::string refresh_token;
};

class DevServiceTest : public ::testing::Test {
 protected:
  void start(StateSettings settings = {.poll_wait = 1s}) {
    auto started = DevService::start(
        {.data_dir = dir.path() / "ca", .state = settings, .log_to_stderr = false, .on_bound = {}});
    ASSERT_TRUE(started) << started.error().message;
    service = std::move(*started);
    ::setenv("VELTO_CA_FILE", service->ca_file().c_str(), 1);
    web = std::make_unique<httplib::Client>("127.0.0.1", service->web_port());
    // The console's API answers the holder of its key, sent as the console's page sends it.
    web->set_default_headers(console_key_header());
  }
  void SetUp() override { start(); }

  // A device API request; the answer, or a failed test when none came.
  net::Response api(const std::string& method, const std::string& path,
                    std::optional<std::string> bearer = std::nullopt,
                    std::optional<Json> body = std::nullopt) {
    auto client = net::HttpClient::build({"VeltoApp/desktop test", 30s});
    EXPECT_TRUE(client);
    auto answer = client->send({method, service->api_base() + path, std::move(bearer),
                                std::move(body), testing_support::kTestBodyLimit});
    EXPECT_TRUE(answer) << answer.error().text;
    return answer ? *answer : net::Response{};
  }
  static Json data_of(const net::Response& response) {
    const auto body = util::parse_json(response.body);
    return body && body->contains("data") ? (*body)["data"] : Json();
  }

  // The sign-in page as a browser opens it.
  httplib::Result open_sign_in(const std::string& query) {
    return web->Get(("/native-auth?" + query).c_str());
  }
  // The velto:// link of the hand-off page's "Open Velto AI" button, which the page also sends
  // the browser to; none when the page has no such button.
  static std::optional<util::Url> callback_of(const std::string& page) {
    constexpr std::string_view kButton = R"(id="open" href=")";
    const auto at = page.find(kButton);
    if (at == std::string::npos) return std::nullopt;
    const auto start = at + kButton.size();
    std::string link = page.substr(start, page.find('"', start) - start);
    for (auto amp = link.find("&amp;"); amp != std::string::npos; amp = link.find("&amp;", amp))
      link.replace(amp, 5, "&");
    return util::parse_url(link);
  }
  // Signs in for the challenge of `verifier`; the code from the link.
  std::string sign_in(const std::string& verifier, const std::string& state = "st") {
    const auto page =
        open_sign_in("client=desktop&challenge=" + pkce_challenge(verifier) + "&state=" + state);
    EXPECT_TRUE(page);
    if (!page) return {};
    EXPECT_EQ(page->status, 200);
    const auto link = callback_of(page->body);
    EXPECT_TRUE(link) << page->body;
    return link ? util::first_query_value(*link, "code").value_or("") : "";
  }
  // Sign-in, code exchange and registration, as the program pairs.
  PairedComputer pair(const std::string& device_id = "dev-1") {
    const std::string verifier = random_token(64);
    const auto exchanged = api("POST", "/auth/native/exchange", std::nullopt,
                               Json{{"code", sign_in(verifier)}, {"verifier", verifier}});
    EXPECT_EQ(exchanged.status, 200) << exchanged.body;
    const Json tokens = data_of(exchanged);
    PairedComputer computer{device_id, tokens.value("accessToken", ""),
                            tokens.value("refreshToken", "")};
    const auto registered = api("POST", "/devices", computer.access_token,
                                Json{{"appVersion", "0.2.2"},
                                     {"deviceId", device_id},
                                     {"name", "Studio"},
                                     {"platform", "macos"}});
    EXPECT_EQ(registered.status, 201) << registered.body;
    return computer;
  }

  // The header with the console's key, as the page opened at the console's address sends it.
  httplib::Headers console_key_header() const {
    return {{kConsoleKeyHeader, service->console_key()}};
  }

  // The console's API.
  httplib::Result console_post(const std::string& path, const Json& body) {
    return web->Post(path.c_str(), util::to_json_text(body), "application/json");
  }
  Json console_get(const std::string& path) {
    const auto answer = web->Get(path.c_str());
    EXPECT_TRUE(answer);
    if (!answer) return Json();
    return util::parse_json(answer->body).value_or(Json());
  }
  // Waits for the command's result, running `meanwhile` (which answers what the program asks)
  // between the waits; the result body, or null.
  Json result_of(const std::string& id, const std::function<void()>& meanwhile) {
    for (int i = 0; i < 60; ++i) {
      const Json command = console_get("/console/api/commands/" + id + "?wait=1");
      if (command.value("state", "") == "answered") return command["result"];
      meanwhile();
    }
    return Json();
  }

  // The console page's read as it follows a command: the command once its state is another than
  // `seen` (or after 20 seconds), read on a thread of its own.
  std::future<Json> follow(const std::string& id, const std::string& seen) {
    return std::async(
        std::launch::async, [port = service->web_port(), key = console_key_header(), id, seen] {
          httplib::Client console("127.0.0.1", port);
          console.set_default_headers(key);
          console.set_read_timeout(60, 0);
          const auto read =
              console.Get(("/console/api/commands/" + id + "?wait=20&seen=" + seen).c_str());
          return read ? util::parse_json(read->body).value_or(Json()) : Json();
        });
  }

  // The real program's settings that point it at this service and its authority, with the demo
  // desktop, on the X display of the test's desktop.
  std::vector<std::string> program_settings() const {
    std::vector<std::string> settings = {
        "QT_QPA_PLATFORM=xcb",
        "VELTO_WEB_ORIGIN=" + service->web_origin(),
        "VELTO_API_BASE=" + service->api_base(),
        "VELTO_UPDATE_URL=" + service->update_url(),
        "VELTO_CA_FILE=" + service->ca_file().string(),
        "VELTO_SIM_SCENE=" VELTO_DEMO_DIR "/demo-scene.json",
    };
    if (const char* flags = ::getenv("QTWEBENGINE_CHROMIUM_FLAGS"))
      settings.push_back(std::string("QTWEBENGINE_CHROMIUM_FLAGS=") + flags);
    return settings;
  }

  // Sends a command from the console; its id.
  std::string send_command(const std::string& action, const Json& args = Json::object()) {
    const auto sent = console_post("/console/api/commands", {{"action", action}, {"args", args}});
    EXPECT_TRUE(sent && sent->status == 201) << (sent ? sent->body : "no answer");
    return sent ? util::parse_json(sent->body).value_or(Json()).value("id", "") : "";
  }

  testing_support::TempDir dir{"velto-devservice"};
  testing_support::EnvGuard ca_guard{"VELTO_CA_FILE"};
  std::unique_ptr<DevService> service;
  std::unique_ptr<httplib::Client> web;
};

}  // namespace velto::devservice
