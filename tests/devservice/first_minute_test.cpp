// The README's first minute, as a new user walks it with Debian's chromium as the default
// browser: the web app's "Sign in" and then the tray's "Connect this computer…" both return
// through the browser (its "Open Velto AI?" answered with a click each time), every example that
// the console fills in is answered ok on the demo desktop and home, expiring the access tokens
// only makes the program renew, and the tray disconnects. The program has the left half of a
// wide screen, the browser the right.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "browser_session.hpp"
#include "desktop_session.hpp"
#include "devservice_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velto::devservice {
namespace {

using ::testing::HasSubstr;
using testing_support::Box;
using testing_support::eventually;
using testing_support::read_file;
using Rgb = testing_support::TrayDesktop::Rgb;

constexpr int kConnectItem = 2;  // "Connect this computer…" / "Disconnect this computer"

int lines_starting(const RequestLog& log, std::string_view start) {
  int count = 0;
  for (const auto& line : log.lines()) count += line.starts_with(start) ? 1 : 0;
  return count;
}

// The examples that picking an action fills in, as the console page holds them, in its order.
std::vector<std::pair<std::string, Json>> console_examples(const std::string& page) {
  constexpr std::string_view kStart = R"(<script type="application/json" id="examples">)";
  const auto start = page.find(kStart);
  if (start == std::string::npos) return {};
  const auto from = start + kStart.size();
  const auto examples = util::parse_json(page.substr(from, page.find("</script>", from) - from));
  std::vector<std::pair<std::string, Json>> list;
  if (!examples || !examples->is_object()) return list;
  // The page lists them in the order written; nlohmann's object sorts its keys.
  std::size_t at = from;
  std::vector<std::pair<std::size_t, std::string>> order;
  for (const auto& [name, example] : examples->items())
    order.emplace_back(page.find("\"" + name + "\":", at), name);
  std::ranges::sort(order);
  for (const auto& [position, name] : order) list.emplace_back(name, (*examples)[name]);
  return list;
}

// The web app's "Sign in" link (#3f3f46, the first of the bridge links) in the program's
// window at the top left.
bool sign_in_link(Rgb c) {
  return c == Rgb{63, 63, 70};
}

class FirstMinute : public DevServiceTest {
 protected:
  void SetUp() override {}  // the service starts once the keyring is in place

  std::vector<std::string> session_env() const {
    std::vector<std::string> env = keyring->env();
    env.insert(env.end(), {
                              "HOME=" + home().string(),
                              "XDG_CONFIG_HOME=" + (root.path() / "config").string(),
                              "XDG_DATA_HOME=" + (root.path() / "data").string(),
                              "XDG_CACHE_HOME=" + (root.path() / "cache").string(),
                              "XDG_RUNTIME_DIR=" + (root.path() / "runtime").string(),
                              "DISPLAY=" + desktop->display(),
                          });
    return env;
  }
  std::vector<std::string> program_env() const {
    std::vector<std::string> env = session_env();
    std::ranges::move(program_settings(), std::back_inserter(env));
    return env;
  }
  std::filesystem::path home() const { return root.path() / "home"; }

  // Waits for the command's result, allowing (with the default button, "Allow for now") what
  // the program asks meanwhile; the result body, or null.
  Json result_of(const std::string& id) {
    return DevServiceTest::result_of(
        id, [this] { desktop->press_return_in("Allow computer use?", root.path() / "search"); });
  }

  testing_support::TempDir root{"velto-first-minute", "/tmp"};
  std::unique_ptr<testing_support::PrivateKeyring> keyring;
  std::unique_ptr<testing_support::TrayDesktop> desktop;
};

TEST_F(FirstMinute, BothSignInsReturnThroughChromiumAndEveryConsoleExampleIsAnswered) {
  keyring = std::make_unique<testing_support::PrivateKeyring>(root.path() / "session");
  ASSERT_TRUE(keyring->ready());
  desktop = std::make_unique<testing_support::TrayDesktop>(
      root.path() / "trayer.log", testing_support::ChromiumBrowser::kScreenWidth);
  ASSERT_TRUE(desktop->started()) << "Xvfb or trayer did not start";
  start({});  // the service's own poll wait, as scripts/run starts it
  std::filesystem::create_directories(root.path() / "runtime");
  std::filesystem::permissions(root.path() / "runtime", std::filesystem::perms::owner_all);
  std::filesystem::copy(VELTO_DEMO_DIR "/home", home(), std::filesystem::copy_options::recursive);

  // The build's program handles velto:// links, registered as the README's scripts do.
  ASSERT_EQ(
      testing_support::run_child(
          {"/bin/bash", VELTO_SOURCE_DIR "/scripts/register-url-handler", VELTO_DESKTOP_ENTRY},
          session_env()),
      0);
  testing_support::ChromiumBrowser browser(root.path() / "browser", session_env());
  ASSERT_TRUE(browser.ready()) << "Debian's chromium did not start (scripts/install-deps installs "
                                  "it):\n"
                               << read_file(root.path() / "browser/chromium.log");

  testing_support::RunningChild program(
      {VELTO_DESKTOP}, program_env(),
      {.cwd = {}, .in = {}, .out = root.path() / "out", .err = root.path() / "err"});
  ASSERT_TRUE(program.started());
  const auto diagnose = [&] {
    const auto picture = root.path() / "screen.png";
    desktop->screenshot(picture);
    std::filesystem::create_directories(VELTO_TESTING_DIR);
    std::filesystem::copy_file(picture, VELTO_TESTING_DIR "/first-minute.png",
                               std::filesystem::copy_options::overwrite_existing);
    std::string log;
    for (const auto& line : service->log().lines()) log += line + "\n";
    return "screen: " VELTO_TESTING_DIR "/first-minute.png\nprogram:\n" +
           read_file(root.path() / "err") + "service:\n" + log;
  };

  // 1. The web app's "Sign in": the browser opens the sign-in page, which hands the code back,
  // and the window completes the web sign-in.
  std::optional<Box> link;
  ASSERT_TRUE(eventually([&] {
    link = desktop->find_box({0, 0, 400, 300}, sign_in_link, 30);
    return link.has_value();
  })) << diagnose();
  // The page may show a moment before it takes clicks: clicked again until the browser asked.
  ASSERT_TRUE(eventually([&] {
    desktop->click(link->centre_x(), link->centre_y());
    return eventually([&] { return lines_starting(service->log(), "GET /native-auth 200") == 1; },
                      5s);
  })) << diagnose();
  ASSERT_TRUE(browser.hand_back(*desktop)) << diagnose();
  ASSERT_TRUE(eventually([&] {
    return lines_starting(service->log(), "POST /web/api/session 200") == 1;
  })) << diagnose();

  // 2. The tray's "Connect this computer…": the browser signs in again, a second time in a row,
  // and the program pairs. The icon docks a moment after start, so the choice is repeated until
  // the page was asked for.
  ASSERT_TRUE(eventually([&] {
    desktop->choose_tray_item(kConnectItem);
    return eventually([&] { return lines_starting(service->log(), "GET /native-auth 200") == 2; },
                      5s);
  })) << diagnose();
  ASSERT_TRUE(browser.hand_back(*desktop)) << diagnose();
  ASSERT_TRUE(eventually([&] { return service->state().devices().size() == 1; })) << diagnose();
  EXPECT_TRUE(eventually([&] {
    return desktop->press_return_in("Computer connected", root.path() / "search");
  })) << diagnose();

  // 3. Every example the console fills in, in the console's order, answered ok.
  const auto page = web->Get("/agents");
  ASSERT_TRUE(page);
  const auto examples = console_examples(page->body);
  ASSERT_GE(examples.size(), 10u);
  for (const auto& [action, example] : examples) {
    if (example.is_null()) continue;  // none on this machine
    const std::string id = send_command(action, example);
    ASSERT_FALSE(id.empty());
    const Json result = result_of(id);
    EXPECT_EQ(result.value("ok", false), true) << action << " " << result.dump() << "\n"
                                               << diagnose();
  }

  // The console shows those results: a text as the text itself, a screenshot as its picture,
  // and an error (the script actions' here) as an error.
  const std::string failing = send_command("run_script", Json::object());
  EXPECT_EQ(result_of(failing).value("ok", true), false);
  const std::string console = testing_support::headless_document(
      root.path() / "console", session_env(), service->console_url());
  EXPECT_THAT(console, HasSubstr(read_file(VELTO_DEMO_DIR "/home/Desktop/welcome.txt")));
  EXPECT_THAT(console, HasSubstr(R"(<img class="shot" src="data:image/jpeg;base64,/9j/)"));
  const auto error_box = console.find(R"(<div class="command" id="command-)" + failing + "\">");
  ASSERT_NE(error_box, std::string::npos) << console.substr(0, 4000);
  EXPECT_THAT(console.substr(error_box, 400),
              HasSubstr(R"(<span class="state error">error</span>)"));

  // 4. Expired access tokens while the program's poll waits: the poll is refused, the program
  // renews and answers the next command.
  ASSERT_TRUE(eventually([&] {
    const auto devices = service->state().devices();
    return !devices.empty() && devices[0].polling;
  }));
  ASSERT_TRUE(console_post("/console/api/expire-tokens", Json::object()));
  EXPECT_EQ(result_of(send_command("apps")).value("ok", false), true) << diagnose();
  EXPECT_EQ(lines_starting(service->log(), "POST /api/v1/auth/refresh 200"), 1);

  // The tray's "Disconnect this computer" unpairs it.
  ASSERT_TRUE(eventually([&] {
    desktop->choose_tray_item(kConnectItem);
    return eventually([&] { return service->state().devices().empty(); }, 5s);
  })) << diagnose();
  program.stop();
}

}  // namespace
}  // namespace velto::devservice
