// velto-devservice as a developer starts it: it reports its addresses in the ready file, logs
// each request on one line, keeps its authority across restarts and ends cleanly on SIGTERM.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "net/http_client.hpp"
#include "support/child_process.hpp"
#include "support/env_guard.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"
#include "support/test_service.hpp"
#include "util/json.hpp"

namespace velto {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

struct Started {
  pid_t pid = -1;
  util::Json ready;
};

Started start_service(const std::filesystem::path& root, const std::string& name) {
  const auto ready = root / (name + ".json");
  Started started;
  started.pid = testing_support::spawn_child(
      {VELTO_DEVSERVICE, "--api-port", "0", "--web-port", "0", "--data-dir",
       (root / "data").string(), "--ready-file", ready.string()},
      {"HOME=" + root.string()}, {.cwd = {}, .in = {}, .out = {}, .err = root / (name + ".log")});
  // The file appears whole (renamed into place) once both ports accept requests.
  for (int i = 0; i < 3000 && !std::filesystem::exists(ready); ++i)
    std::this_thread::sleep_for(10ms);
  started.ready = util::parse_json(testing_support::read_file(ready)).value_or(util::Json());
  return started;
}

TEST(DevServiceProgram, ReportsItsAddressesLogsRequestsAndKeepsItsAuthority) {
  testing_support::TempDir root{"velto-devservice-run"};
  Started first = start_service(root.path(), "first");
  ASSERT_GT(first.pid, 0);
  ASSERT_TRUE(first.ready.is_object()) << testing_support::read_file(root.path() / "first.log");
  EXPECT_EQ(first.ready["caFile"], (root.path() / "data/ca.pem").string());
  EXPECT_THAT(first.ready.value("console", ""), HasSubstr("/agents"));

  testing_support::EnvGuard guard{"VELTO_CA_FILE"};
  ::setenv("VELTO_CA_FILE", first.ready.value("caFile", "").c_str(), 1);
  auto client = net::HttpClient::build({"t", 10s});
  ASSERT_TRUE(client);
  const auto manifest = client->send({"GET", first.ready.value("updateUrl", ""), std::nullopt,
                                      std::nullopt, testing_support::kTestBodyLimit});
  ASSERT_TRUE(manifest) << manifest.error().text;
  EXPECT_EQ(manifest->status, 200);
  const auto refused =
      client->send({"POST", first.ready.value("apiBase", "") + "/devices/d/poll",
                    "secret-token-text", std::nullopt, testing_support::kTestBodyLimit});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);

  ::kill(first.pid, SIGTERM);
  EXPECT_EQ(testing_support::wait_child(first.pid), 0);
  const std::string log = testing_support::read_file(root.path() / "first.log");
  EXPECT_THAT(log, HasSubstr("[devservice] GET /desktop/latest.json 200"));
  EXPECT_THAT(log, HasSubstr("[devservice] POST /api/v1/devices/d/poll 401"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("secret-token-text")));

  // A second start serves with the same authority, which the client trusts already.
  const std::string ca = testing_support::read_file(root.path() / "data/ca.pem");
  Started second = start_service(root.path(), "second");
  ASSERT_TRUE(second.ready.is_object());
  EXPECT_EQ(testing_support::read_file(root.path() / "data/ca.pem"), ca);
  const auto again = client->send({"GET", second.ready.value("updateUrl", ""), std::nullopt,
                                   std::nullopt, testing_support::kTestBodyLimit});
  EXPECT_TRUE(again) << (again ? "" : again.error().text);
  ::kill(second.pid, SIGTERM);
  EXPECT_EQ(testing_support::wait_child(second.pid), 0);
}

TEST(DevServiceProgram, RefusesABadCommandLineAndAPortInUse) {
  testing_support::TempDir root{"velto-devservice-run"};
  EXPECT_EQ(testing_support::run_child({VELTO_DEVSERVICE, "--poll-wait", "0"}, {}), 2);
  EXPECT_EQ(testing_support::run_child({VELTO_DEVSERVICE, "--nonsense"}, {}), 2);
  Started first = start_service(root.path(), "first");
  ASSERT_TRUE(first.ready.is_object());
  const std::string origin = first.ready.value("webOrigin", "");
  const std::string port = origin.substr(origin.rfind(':') + 1);
  EXPECT_EQ(testing_support::run_child(
                {VELTO_DEVSERVICE, "--api-port", "0", "--web-port", port, "--data-dir",
                 (root.path() / "data").string()},
                {}, {.cwd = {}, .in = {}, .out = {}, .err = root.path() / "busy.log"}),
            3);
  EXPECT_THAT(testing_support::read_file(root.path() / "busy.log"), HasSubstr("in use"));
  ::kill(first.pid, SIGTERM);
  EXPECT_EQ(testing_support::wait_child(first.pid), 0);
}

}  // namespace
}  // namespace velto
