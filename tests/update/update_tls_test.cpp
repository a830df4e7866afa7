// The self-updater installs the process-wide TLS configuration before its first request unless
// one is installed; clients built after that use it. Each test needs a process of its own, as
// CTest gives it: an installed configuration stays for the life of the process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "config/app_context.hpp"
#include "net/http_client.hpp"
#include "net/tls_config.hpp"
#include "support/env_guard.hpp"
#include "support/test_service.hpp"
#include "update/updater.hpp"
#include "util/base64.hpp"

namespace velto::update {
namespace {

using namespace std::chrono_literals;
using testing_support::Answer;
using testing_support::TestService;

class UpdateTls : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VELTO_CA_FILE", service.ca_file().c_str(), 1);
    service.queue("GET /desktop/latest.json",
                  Answer::json(200, {{"version", "0.2.2"},
                                     {"url", service.base_url() + "/desktop/velto-desktop"},
                                     {"signature", "-"}}));
  }

  // An update check that finds no update.
  void check() const {
    const auto key = minisign::parse_public_key(*util::base64_decode(config::update_pubkey()));
    const Updater updater(service.base_url() + "/desktop/latest.json", *key,
                          *config::parse_semver("0.2.2"), "/nonexistent");
    const auto found = updater.check();
    ASSERT_TRUE(found) << found.error();
    EXPECT_FALSE(*found);
  }

  net::HttpClient client() const { return *net::HttpClient::build({"Tester/1.0", 10s}); }

  testing_support::EnvGuard ca_file{"VELTO_CA_FILE"};
  TestService service;
};

TEST_F(UpdateTls, TheFirstCheckInstallsTheConfigurationThatClientsBuiltAfterUse) {
  if (net::installed_tls_config()) GTEST_SKIP() << "this process has one installed already";
  const auto before = client();
  EXPECT_EQ(before.tls_config(), nullptr);

  check();
  const auto installed = net::installed_tls_config();
  ASSERT_TRUE(installed);
  const auto defaults = net::default_tls_config();
  EXPECT_EQ(installed->tls12_ciphers, defaults.tls12_ciphers);
  EXPECT_EQ(installed->tls13_ciphers, defaults.tls13_ciphers);

  const auto after = client();
  EXPECT_EQ(after.tls_config(), installed.get());
  EXPECT_EQ(before.tls_config(), nullptr);
  // Both still speak TLS with the service.
  service.on("GET /ping", [](const auto&) { return Answer::json(200, {{"ok", true}}); });
  for (const auto* http : {&before, &after}) {
    const auto answer =
        http->send({"GET", service.base_url() + "/ping", {}, {}, testing_support::kTestBodyLimit});
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(answer->status, 200);
  }
}

TEST_F(UpdateTls, AConfigurationInstalledBeforeIsKept) {
  auto own = net::default_tls_config();
  own.tls13_ciphers = "TLS_CHACHA20_POLY1305_SHA256";
  if (!net::install_tls_config(own)) GTEST_SKIP() << "this process has one installed already";
  check();
  EXPECT_EQ(net::installed_tls_config()->tls13_ciphers, "TLS_CHACHA20_POLY1305_SHA256");
  EXPECT_FALSE(net::install_tls_config(net::default_tls_config()));
}

}  // namespace
}  // namespace velto::update
