// The local certificate authority: kept across starts, made afresh when its server certificate
// runs out, its key readable by the owner only, and trusted through VELTO_CA_FILE.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <thread>

#include "local_ca.hpp"
#include "net/http_client.hpp"
#include "support/env_guard.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"
#include "support/test_service.hpp"

namespace velto::devservice {
namespace {

using namespace std::chrono_literals;

TEST(LocalCa, IsKeptWhileValidAndMadeAfreshWhenTheServerCertificateRunsOut) {
  testing_support::TempDir dir{"velto-ca"};
  const auto first = ensure_local_ca(dir.path() / "ca");
  ASSERT_TRUE(first) << first.error();
  struct stat key_stat {};
  ASSERT_EQ(::stat(first->key.c_str(), &key_stat), 0);
  EXPECT_EQ(key_stat.st_mode & 0777, 0600u);

  const std::string ca_text = testing_support::read_file(first->ca);
  const auto kept = ensure_local_ca(dir.path() / "ca");
  ASSERT_TRUE(kept);
  EXPECT_EQ(testing_support::read_file(kept->ca), ca_text);

  // A server certificate good for less than a day is replaced, and so is a damaged file.
  ASSERT_TRUE(make_local_ca(dir.path() / "ca", std::chrono::hours(1)));
  const std::string short_lived = testing_support::read_file(first->cert);
  const auto renewed = ensure_local_ca(dir.path() / "ca");
  ASSERT_TRUE(renewed);
  EXPECT_NE(testing_support::read_file(renewed->cert), short_lived);
  std::filesystem::resize_file(renewed->key, 10);
  const auto repaired = ensure_local_ca(dir.path() / "ca");
  ASSERT_TRUE(repaired);
  EXPECT_GT(std::filesystem::file_size(repaired->key), 10u);
}

TEST(LocalCa, TheProgramsClientTrustsItsServerOnlyWhenToldTo) {
  testing_support::TempDir dir{"velto-ca"};
  const auto files = make_local_ca(dir.path(), std::chrono::hours(24));
  ASSERT_TRUE(files) << files.error();
  httplib::SSLServer server(files->cert.c_str(), files->key.c_str());
  server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(1ms);

  testing_support::EnvGuard guard{"VELTO_CA_FILE"};
  ::unsetenv("VELTO_CA_FILE");
  auto client = net::HttpClient::build({"t", 10s});
  ASSERT_TRUE(client);
  const std::string path = ":" + std::to_string(port) + "/";
  EXPECT_FALSE(client->send({"GET", "https://127.0.0.1" + path, std::nullopt, std::nullopt,
                             testing_support::kTestBodyLimit}));
  ::setenv("VELTO_CA_FILE", files->ca.c_str(), 1);
  auto trusting = net::HttpClient::build({"t", 10s});
  ASSERT_TRUE(trusting);
  for (const char* host : {"https://127.0.0.1", "https://localhost"}) {
    const auto answer = trusting->send(
        {"GET", host + path, std::nullopt, std::nullopt, testing_support::kTestBodyLimit});
    ASSERT_TRUE(answer) << host << ": " << answer.error().text;
    EXPECT_EQ(answer->status, 204);
  }
  server.stop();
  thread.join();
}

}  // namespace
}  // namespace velto::devservice
