// The real program, started as a user starts it (Qt offscreen, the sim desktop of a scene file,
// the session's Secret Service): a pairing stored by an earlier run is restored at start, and
// the commands the service hands out are carried out and answered once each.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>

#include "platform/keychain.hpp"
#include "support/child_process.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"
#include "support/test_service.hpp"

namespace velto::device {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::Answer;
using testing_support::RecordedRequest;

constexpr const char* kPoll = "POST /devices/dev-e2e/poll";
constexpr const char* kResults = "POST /devices/dev-e2e/results";

// The program's keychain items, removed again at the end.
struct StoredTokens {
  StoredTokens() {
    EXPECT_TRUE(platform::keychain::save(VELTO_IDENTIFIER, "access_token", "a-e2e"));
    EXPECT_TRUE(platform::keychain::save(VELTO_IDENTIFIER, "refresh_token", "r-e2e"));
  }
  ~StoredTokens() {
    (void)platform::keychain::remove(VELTO_IDENTIFIER, "access_token");
    (void)platform::keychain::remove(VELTO_IDENTIFIER, "refresh_token");
  }
};

std::vector<std::string> environment(const std::filesystem::path& root,
                                     const testing_support::TestService& service) {
  std::vector<std::string> env = {
      "HOME=" + (root / "home").string(),
      "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
      "PATH=/usr/bin:/bin",
      "QT_QPA_PLATFORM=offscreen",
      "VELTO_API_BASE=" + service.base_url(),
      "VELTO_CA_FILE=" + service.ca_file().string(),
      // The update check asks the test's service too, which has no manifest, never another host.
      "VELTO_UPDATE_URL=" + service.base_url() + "/desktop/latest.json",
      "VELTO_SIM_SCENE=" VELTO_TEST_DATA_DIR "/sim/example.json",
  };
  for (const char* passed : {"DBUS_SESSION_BUS_ADDRESS", "QTWEBENGINE_CHROMIUM_FLAGS"})
    if (const char* value = ::getenv(passed)) env.push_back(std::string(passed) + "=" + value);
  return env;
}

TEST(ProgramEndToEnd, ARestoredPairingRunsTheServicesCommandsAndAnswersEachOnce) {
  testing_support::TempDir root{"velto-e2e", "/tmp"};
  std::filesystem::create_directories(root.path() / "runtime");
  std::filesystem::permissions(root.path() / "runtime", std::filesystem::perms::owner_all);
  const auto data = root.path() / "home/.local/share" / VELTO_IDENTIFIER;
  testing_support::write_text(data / "device.json", R"({"device_id":"dev-e2e"})");
  testing_support::write_text(data / "computer-approvals.json",
                              R"(["files in ~/documents", "notes"])");
  testing_support::write_text(root.path() / "home/Documents/note.txt", "hello from the note\n");
  StoredTokens tokens;

  testing_support::TestService service;
  const auto expires = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() +
           600'000;
  };
  const json commands[] = {
      {{"id", "snap"}, {"action", "snapshot"}, {"args", {{"app", "Notes"}}}},
      {{"id", "click"}, {"action", "click"}, {"args", {{"ref", 2}}}},
      {{"id", "read"}, {"action", "read_file"}, {"args", {{"path", "~/Documents/note.txt"}}}},
      {{"id", "shot"}, {"action", "screenshot"}, {"args", {{"app", "Notes"}}}},
  };
  for (json command : commands) {
    command["expiresAt"] = expires();
    service.queue(kPoll, Answer::json(200, {{"command", command}}));
  }
  service.on(kPoll, [&](const RecordedRequest&) {  // nothing more to do: long polls
    service.pause(200ms);
    return Answer::with(200, "{}");
  });
  service.on(kResults, [](const RecordedRequest&) { return Answer::with(200); });

  testing_support::RunningChild program(
      {VELTO_DESKTOP}, environment(root.path(), service),
      {.cwd = {}, .in = {}, .out = {}, .err = root.path() / "err"});
  ASSERT_TRUE(program.started());
  // Four results, then two more polls during which no further result may come.
  ASSERT_TRUE(service.wait_for_count(kPoll, 6, 120s))
      << testing_support::read_file(root.path() / "err");
  program.stop();

  const auto polls = service.requests(kPoll);
  EXPECT_EQ(polls[0].headers.at("authorization"), "Bearer a-e2e");
  std::map<std::string, json> results;
  for (const auto& request : service.requests(kResults)) {
    const json body = json::parse(request.body);
    EXPECT_FALSE(results.contains(body.value("commandId", ""))) << request.body;
    results[body.value("commandId", "")] = body;
  }
  ASSERT_EQ(results.size(), 4u);
  for (const auto& [id, body] : results) EXPECT_EQ(body["ok"], true) << body.dump();
  EXPECT_EQ(results["snap"]["result"]["elements"],
            "[1] textfield \"Name\" = \"Ada\" (focused)\n[2] button \"Save\"");
  EXPECT_EQ(results["click"]["result"]["clicked"], 2);
  EXPECT_EQ(results["read"]["result"]["text"], "hello from the note\n");
  EXPECT_EQ(results["shot"]["result"]["app"], "Notes");
  EXPECT_THAT(results["shot"]["result"]["image"].value("base64", ""), StartsWith("/9j/"));
}

}  // namespace
}  // namespace velto::device
