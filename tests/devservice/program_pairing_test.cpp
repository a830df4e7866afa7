// The real program on a desktop of the test's own (a private X server with a tray host, a
// session bus with a keyring, a browser stand-in), against the development service and the demo
// desktop: paired from the tray through the browser sign-in, it carries out the console's
// commands behind the user's approval, renews an expired token, and unpairs from the tray.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "desktop_session.hpp"
#include "devservice_fixture.hpp"
#include "platform/keychain.hpp"
#include "support/temp_dir.hpp"

namespace velto::devservice {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::eventually;
using testing_support::read_file;

constexpr int kConnectItem = 2;  // "Connect this computer…" / "Disconnect this computer"

bool has_line(const RequestLog& log, std::string_view start) {
  for (const auto& line : log.lines())
    if (line.starts_with(start)) return true;
  return false;
}

class ProgramPairing : public DevServiceTest {
 protected:
  void SetUp() override {}  // the service starts once the keyring is in place

  std::vector<std::string> program_env() const {
    std::vector<std::string> env = keyring->env();
    env[0] = "PATH=" + (root.path() / "bin").string() + ":/usr/bin:/bin";
    env.insert(env.end(), {
                              "HOME=" + home().string(),
                              "XDG_RUNTIME_DIR=" + (root.path() / "runtime").string(),
                              "DISPLAY=" + desktop->display(),
                          });
    std::ranges::move(program_settings(), std::back_inserter(env));
    return env;
  }
  std::filesystem::path home() const { return root.path() / "home"; }
  std::filesystem::path data() const { return home() / ".local/share" / VELTO_IDENTIFIER; }

  // Waits for the command's result, pressing the default button ("Allow for now") of each
  // approval dialog that shows meanwhile; the result body, or null.
  Json result_of(const std::string& id, int* approvals) {
    return DevServiceTest::result_of(id, [&] {
      if (desktop->press_return_in("Allow computer use?", root.path() / "search")) ++*approvals;
    });
  }

  // The keyring, the desktop, the service, and the program's home (a copy of the demo home),
  // runtime folder and browser stand-in.
  void prepare() {
    keyring = std::make_unique<testing_support::PrivateKeyring>(root.path() / "session");
    ASSERT_TRUE(keyring->ready());
    desktop = std::make_unique<testing_support::TrayDesktop>(root.path() / "trayer.log");
    ASSERT_TRUE(desktop->started()) << "Xvfb or trayer did not start";
    start({.poll_wait = 2s});

    std::filesystem::create_directories(root.path() / "runtime");
    std::filesystem::permissions(root.path() / "runtime", std::filesystem::perms::owner_all);
    std::filesystem::copy(VELTO_DEMO_DIR "/home", home(), std::filesystem::copy_options::recursive);
    testing_support::install_browser_stand_in(root.path() / "bin", opened(), VELTO_DESKTOP);
  }
  std::filesystem::path opened() const { return root.path() / "opened"; }
  std::unique_ptr<testing_support::RunningChild> run_program(const std::string& name) {
    return std::make_unique<testing_support::RunningChild>(
        std::vector<std::string>{VELTO_DESKTOP}, program_env(),
        testing_support::ChildFiles{.cwd = {},
                                    .in = {},
                                    .out = root.path() / (name + ".out"),
                                    .err = root.path() / (name + ".err")});
  }
  std::string diagnose(const std::string& name) const {
    return "program:\n" + read_file(root.path() / (name + ".err")) + "browser:\n" +
           read_file(opened());
  }

  // "Connect this computer…" from the tray of the program that started: the browser opens the
  // sign-in page, which returns through the velto:// link, and the program pairs and says so.
  // The icon docks a moment after start, so the click is repeated until the browser opened.
  void connect(const std::string& name) {
    // Set-up ends with the update check.
    ASSERT_TRUE(eventually([&] { return has_line(service->log(), "GET /desktop/latest.json"); }))
        << diagnose(name);
    ASSERT_TRUE(eventually([&] {
      desktop->choose_tray_item(kConnectItem);
      // The stand-in writes each address it was given as one whole line.
      return eventually([&] { return read_file(opened()).ends_with('\n'); }, 5s);
    })) << diagnose(name);
    const auto browser = testing_support::lines_of(opened());
    ASSERT_GE(browser.size(), 1u);
    EXPECT_THAT(browser[0],
                StartsWith(service->web_origin() + "/native-auth?client=desktop&challenge="));
    ASSERT_TRUE(eventually([&] { return service->state().devices().size() == 1; }))
        << diagnose(name);
    EXPECT_TRUE(eventually([&] {
      return desktop->press_return_in("Computer connected", root.path() / "search");
    })) << diagnose(name);
  }

  testing_support::TempDir root{"velto-pairing", "/tmp"};
  std::unique_ptr<testing_support::PrivateKeyring> keyring;
  std::unique_ptr<testing_support::TrayDesktop> desktop;
};

TEST_F(ProgramPairing, TrayConnectPairsCommandsRunOnceEachTokensRenewAndDisconnectForgets) {
  prepare();
  // Files in ~/Documents were always allowed by an earlier run; Notes is asked for.
  testing_support::write_text(data() / "computer-approvals.json", R"(["files in ~/documents"])");
  const auto program = run_program("program");
  ASSERT_TRUE(program->started());
  const auto diagnose = [&] { return this->diagnose("program"); };
  connect("program");
  const std::string device_id = service->state().devices()[0].info.id;
  // Stored once registered: device.json, then the tokens in the keyring.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(data() / "device.json"); }));
  auto first_token = platform::keychain::read(VELTO_IDENTIFIER, "access_token");
  ASSERT_TRUE(eventually([&] {
    first_token = platform::keychain::read(VELTO_IDENTIFIER, "access_token");
    return first_token && *first_token;
  })) << (first_token ? "no item" : first_token.error());

  // The console's commands, one after another, each with its result.
  const std::vector<std::pair<std::string, Json>> commands = {
      {"apps", Json::object()},
      {"snapshot", {{"app", "Notes"}}},
      {"click", {{"ref", 3}}},
      {"type", {{"ref", 2}, {"text", "Eggs\n"}}},
      {"read_file", {{"path", "~/Documents/meeting-notes.txt"}}},
      {"screenshot", {{"app", "Notes"}}},
  };
  std::map<std::string, Json> results;
  int approvals = 0;
  for (const auto& [action, args] : commands) {
    const std::string id = send_command(action, args);
    ASSERT_FALSE(id.empty());
    results[action] = result_of(id, &approvals);
    ASSERT_TRUE(results[action].is_object()) << action << "\n" << diagnose();
    EXPECT_EQ(results[action]["ok"], true) << results[action].dump();
  }
  EXPECT_EQ(approvals, 1);  // Notes, asked once
  EXPECT_THAT(results["apps"]["result"].dump(), HasSubstr("Contacts"));
  EXPECT_THAT(results["snapshot"]["result"].value("elements", ""), HasSubstr("button \"Save\""));
  EXPECT_EQ(results["click"]["result"]["clicked"], 3);
  EXPECT_THAT(results["read_file"]["result"].value("text", ""), HasSubstr("Team meeting"));
  EXPECT_THAT(results["screenshot"]["result"]["image"].value("base64", ""), StartsWith("/9j/"));

  // Every access token expires: the next poll is refused, the program renews and goes on.
  service->state().expire_access_tokens();
  const std::string after = send_command("apps");
  EXPECT_EQ(result_of(after, &approvals).value("ok", false), true) << diagnose();
  EXPECT_TRUE(has_line(service->log(), "POST /api/v1/auth/refresh 200"));
  const auto renewed = platform::keychain::read(VELTO_IDENTIFIER, "access_token");
  ASSERT_TRUE(renewed && *renewed);
  EXPECT_NE(**renewed, **first_token);

  // Each result arrived once.
  for (const auto& command : service->state().commands()) {
    EXPECT_EQ(command.state, "answered") << command.action;
    EXPECT_EQ(command.refused_duplicates, 0) << command.action;
  }

  // "Disconnect this computer": unregistered, and nothing of the pairing is left.
  const std::string unregister = "DELETE /api/v1/devices/" + device_id;
  ASSERT_TRUE(eventually([&] {
    desktop->choose_tray_item(kConnectItem);
    return eventually([&] { return has_line(service->log(), unregister); }, 5s);
  })) << diagnose();
  EXPECT_TRUE(service->state().devices().empty());
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(data() / "device.json"); }));
  EXPECT_TRUE(eventually([&] {
    const auto access = platform::keychain::read(VELTO_IDENTIFIER, "access_token");
    const auto refresh = platform::keychain::read(VELTO_IDENTIFIER, "refresh_token");
    return access && !*access && refresh && !*refresh;
  }));
  EXPECT_TRUE(eventually([&] {
    return util::parse_json(read_file(data() / "computer-approvals.json")) == Json::array();
  }));
  program->stop();
}

TEST_F(ProgramPairing, AServiceRestartedBetweenTwoRunsOfTheProgramKeepsItConnected) {
  prepare();
  {
    const auto first = run_program("first");
    ASSERT_TRUE(first->started());
    connect("first");
    first->stop();
  }
  const std::string device_id = service->state().devices()[0].info.id;
  // Every access token expires while neither runs: the restarted service knows that too.
  service->state().expire_access_tokens();
  service.reset();
  start({.poll_wait = 2s});

  // The program starts again, restores its pairing, renews its token and answers.
  const auto second = run_program("second");
  ASSERT_TRUE(second->started());
  const std::string id = send_command("apps");
  ASSERT_FALSE(id.empty()) << diagnose("second");
  int approvals = 0;
  const Json result = result_of(id, &approvals);
  EXPECT_EQ(result.value("ok", false), true) << result.dump() << "\n" << diagnose("second");
  EXPECT_TRUE(has_line(service->log(), "POST /api/v1/auth/refresh 200"));
  ASSERT_EQ(service->state().devices().size(), 1u);
  EXPECT_EQ(service->state().devices()[0].info.id, device_id);
  EXPECT_EQ(approvals, 0);
  EXPECT_FALSE(desktop->press_return_in("Computer disconnected", root.path() / "search"));
}

}  // namespace
}  // namespace velto::devservice
