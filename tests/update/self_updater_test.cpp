#include <gtest/gtest.h>
#include <stdlib.h>

#include "config/app_context.hpp"
#include "support/env_guard.hpp"
#include "update/updater.hpp"
#include "util/base64.hpp"

namespace velto::update {
namespace {

using testing_support::EnvGuard;

TEST(SelfUpdater, ReadsTheCompiledInEndpointAndKeyAndTheDevelopmentOverride) {
  EnvGuard guard("VELTO_UPDATE_URL");
  ::unsetenv("VELTO_UPDATE_URL");
  const auto settings = config::plugin_settings()["updater"];
  const auto compiled = read_settings(settings);
  ASSERT_TRUE(compiled) << compiled.error();
  EXPECT_EQ(compiled->endpoint, config::update_endpoint());

  ::setenv("VELTO_UPDATE_URL", "https://127.0.0.1:8443/desktop/latest.json", 1);
  const auto local = read_settings(settings);
  ASSERT_TRUE(local) << local.error();
  EXPECT_EQ(local->endpoint, "https://127.0.0.1:8443/desktop/latest.json");
}

// The compiled-in key file with its key line cut short, as a build from a damaged key file has it.
std::string cut_key() {
  auto file = *util::base64_decode(config::update_pubkey());
  file.erase(file.size() - 10);
  return util::base64_encode(file + "\n");
}

// Settings that cannot be used do not stop the registration: the updater that the update task
// obtains is the error.
TEST(SelfUpdater, AMissingEndpointOrKeyOrAKeyThatDoesNotParseIsTheUpdatersError) {
  EnvGuard guard("VELTO_UPDATE_URL");
  ::unsetenv("VELTO_UPDATE_URL");
  const auto good = config::plugin_settings()["updater"];
  const auto with = [&](const char* key, util::Json value) {
    auto settings = good;
    if (value.is_null())
      settings.erase(key);
    else
      settings[key] = std::move(value);
    return settings;
  };
  const std::pair<util::Json, std::string> cases[] = {
      {with("endpoints", nullptr), "the updater has no endpoint"},
      {with("endpoints", util::Json::array()), "the updater has no endpoint"},
      {with("endpoints", {"http://cdn.example/desktop/latest.json"}),
       "the updater's endpoint is not an https URL: http://cdn.example/desktop/latest.json"},
      {with("pubkey", nullptr), "the updater has no public key"},
      {with("pubkey", ""), "the updater has no public key"},
      {with("pubkey", "not base64!"), "invalid update key: not Base64"},
      {with("pubkey", util::base64_encode("untrusted comment: x\nRWQ=\n")),
       "invalid update key: the key line is not a minisign key"},
      {with("pubkey", cut_key()), "invalid update key: the key line is not a minisign key"},
  };
  for (const auto& [settings, error] : cases) {
    const auto updater = SelfUpdater::from_settings(settings).updater();
    ASSERT_FALSE(updater) << settings.dump();
    EXPECT_EQ(updater.error(), error);
  }
}

}  // namespace
}  // namespace velto::update
