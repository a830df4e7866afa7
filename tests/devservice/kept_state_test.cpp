// The service's state across its starts: a paired computer goes on polling and renewing after a
// restart, expired tokens and unregistered computers stay so, the file is the user's alone, and a
// file that cannot be used is set aside with one line while the service starts empty.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devservice_fixture.hpp"
#include "state_file.hpp"
#include "support/file_text.hpp"
#include "support/stored_file_cases.hpp"

namespace velto::devservice {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class StateAcrossStarts : public DevServiceTest {
 protected:
  void restart() {
    service.reset();
    start();
  }
  std::filesystem::path folder() const { return dir.path() / "ca"; }
  std::filesystem::path file() const { return folder() / kStateFileName; }
  static mode_t mode_of(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // The files set aside in the data folder.
  std::vector<std::filesystem::path> set_aside() const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
      if (entry.path().filename().string().starts_with("state.json.set-aside-"))
        found.push_back(entry.path());
    return found;
  }
  std::vector<std::string> lines_with(std::string_view text) const {
    std::vector<std::string> found;
    for (const auto& line : service->log().lines())
      if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
  }
};

TEST_F(StateAcrossStarts, APairedComputerGoesOnPollingAndRenewingAfterARestart) {
  const PairedComputer computer = pair("dev-1");
  EXPECT_EQ(send_command("apps"), "cmd-1");
  restart();

  EXPECT_EQ(api("POST", "/devices/dev-1/poll", computer.access_token).status, 200);
  ASSERT_EQ(console_get("/console/api/devices").size(), 1u);
  EXPECT_EQ(console_get("/console/api/devices")[0]["name"], "Studio");
  const auto renewed =
      api("POST", "/auth/refresh", std::nullopt, Json{{"refreshToken", computer.refresh_token}});
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  // A command id is never handed out twice, even by a restarted service.
  EXPECT_EQ(send_command("apps"), "cmd-2");

  // The renewal is kept too: the new tokens work after the next restart, the old ones do not.
  restart();
  const std::string access = data_of(renewed)["accessToken"];
  EXPECT_EQ(api("POST", "/devices/dev-1/poll", access).status, 200);
  EXPECT_EQ(api("POST", "/devices/dev-1/poll", computer.access_token).status, 401);
  EXPECT_EQ(
      api("POST", "/auth/refresh", std::nullopt, Json{{"refreshToken", computer.refresh_token}})
          .status,
      401);

  // The user's alone, with the tokens only as digests.
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_EQ(mode_of(file()), 0600u);
  const std::string kept = testing_support::read_file(file());
  EXPECT_THAT(kept, HasSubstr("\"dev-1\""));
  for (const std::string& token : {computer.access_token, computer.refresh_token, access})
    EXPECT_THAT(kept, Not(HasSubstr(token)));
  EXPECT_TRUE(lines_with(kStateFileName).empty());
}

TEST_F(StateAcrossStarts, ExpiredAccessTokensAndAnUnregisteredComputerStaySoAfterARestart) {
  const PairedComputer gone = pair("dev-1");
  const PairedComputer kept = pair("dev-2");
  ASSERT_TRUE(console_post("/console/api/expire-tokens", Json::object()));
  restart();

  EXPECT_EQ(api("POST", "/devices/dev-1/poll", gone.access_token).status, 401);
  const auto renewed =
      api("POST", "/auth/refresh", std::nullopt, Json{{"refreshToken", gone.refresh_token}});
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  EXPECT_EQ(api("DELETE", "/devices/dev-1", data_of(renewed)["accessToken"]).status, 204);
  restart();

  // Its sessions went with it.
  EXPECT_EQ(api("POST", "/devices/dev-1/poll", data_of(renewed)["accessToken"]).status, 401);
  EXPECT_EQ(api("POST", "/auth/refresh", std::nullopt,
                Json{{"refreshToken", data_of(renewed)["refreshToken"]}})
                .status,
            401);
  const Json devices = console_get("/console/api/devices");
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]["deviceId"], "dev-2");
  EXPECT_EQ(api("POST", "/devices/dev-2/poll", kept.access_token).status, 401);
  EXPECT_EQ(
      api("POST", "/auth/refresh", std::nullopt, Json{{"refreshToken", kept.refresh_token}}).status,
      200);
}

TEST_F(StateAcrossStarts, AFileThatCannotBeUsedIsSetAsideWithOneLineAndTheServiceStartsEmpty) {
  namespace fs = std::filesystem;
  pair("dev-1");
  const std::string good = testing_support::read_file(file());
  auto good_json = util::parse_json(good).value_or(Json());
  const auto edited = [&](const std::function<void(Json&)>& edit) {
    Json copy = good_json;
    edit(copy);
    return [text = util::to_json_text(copy)](const fs::path& path) {
      testing_support::write_text(path, text);
    };
  };
  std::vector<testing_support::StoredFileCase> cases = {
      {"not JSON", [](const fs::path& path) { testing_support::write_text(path, "{\"vers"); }},
      {"another version", edited([](Json& state) { state["version"] = 2; })},
      {"no devices", edited([](Json& state) { state.erase("devices"); })},
      {"a session of no computer",
       edited([](Json& state) { state["sessions"][0]["deviceId"] = "dev-9"; })},
      {"a digest that is not one",
       edited([](Json& state) { state["sessions"][0]["accessDigest"] = "c2hvcnQ="; })},
      {"a folder", [](const fs::path& path) { fs::create_directories(path / "inside"); }},
      {"a link to a good file",
       [&](const fs::path& path) {
         testing_support::write_text(dir.path() / "elsewhere.json", good);
         fs::create_symlink(dir.path() / "elsewhere.json", path);
       }},
  };
  if (::geteuid() == 0)
    cases.push_back({"a file of another user", [&](const fs::path& path) {
                       testing_support::write_text(path, good);
                       ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
                     }});

  for (const auto& unusable : cases) {
    SCOPED_TRACE(unusable.name);
    service.reset();
    for (const auto& aside : set_aside()) fs::remove_all(aside);
    fs::remove_all(file());
    unusable.make(file());
    const std::string shape = testing_support::shape_of(file());
    start();

    const auto lines = lines_with("set aside");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr(file().string()));
    EXPECT_THAT(lines[0], HasSubstr("starting with no computer connected"));
    const auto aside = set_aside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(testing_support::shape_of(aside[0]), shape);
    EXPECT_EQ(console_get("/console/api/devices"), Json::array());

    // The service goes on as a fresh one and keeps its own state again.
    pair("dev-2");
    EXPECT_EQ(mode_of(file()), 0600u);
    EXPECT_THAT(testing_support::read_file(file()), HasSubstr("\"dev-2\""));
  }
}

}  // namespace
}  // namespace velto::devservice
