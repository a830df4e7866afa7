// The README's way to run the program, on a fresh desktop of the test's own: `scripts/run`
// builds the development build, starts the development service (on free ports, so that a
// developer's open scripts/run does not stand in the way) and the program, whose window shows
// the web app and whose icon sits in the tray; paired from the tray, it answers a command sent
// from the console. A picture of the screen is kept beside the test log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <iostream>

#include "desktop_session.hpp"
#include "run_script.hpp"
#include "support/temp_dir.hpp"
#include "util/json.hpp"

namespace velto {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing_support::eventually;
using testing_support::read_file;
using testing_support::RunScript;
using util::Json;

Json get(httplib::Client& web, const std::string& path) {
  const auto answer = web.Get(path.c_str());
  return answer ? util::parse_json(answer->body).value_or(Json()) : Json();
}

bool service_saw(httplib::Client& web, std::string_view start) {
  const Json lines = get(web, "/console/api/log");
  if (!lines.is_array()) return false;
  for (const auto& line : lines)
    if (line.is_string() && line.get<std::string>().starts_with(start)) return true;
  return false;
}

TEST(RunWay, TheWindowShowsTheWebAppTheTrayHasTheIconAndAConsoleCommandIsAnswered) {
  testing_support::TempDir root{"velto-run-way", "/tmp"};
  const auto session = root.path() / "session";
  testing_support::PrivateKeyring keyring(session);
  ASSERT_TRUE(keyring.ready());
  testing_support::TrayDesktop desktop(root.path() / "trayer.log");
  ASSERT_TRUE(desktop.started()) << "Xvfb or trayer did not start";
  std::filesystem::create_directories(root.path() / "runtime");
  std::filesystem::permissions(root.path() / "runtime", std::filesystem::perms::owner_all);
  const auto opened = root.path() / "opened";
  // The velto:// link goes to the system's xdg-open, which finds the handler scripts/run
  // registered.
  testing_support::install_browser_stand_in(root.path() / "bin", opened, "/usr/bin/xdg-open");

  // A user's fresh session: a home of its own, so that the handler registration and the
  // program's data land there, and the tools of the system.
  std::vector<std::string> env = keyring.env();
  env[0] = "PATH=" + (root.path() / "bin").string() + ":/usr/local/bin:/usr/bin:/bin";
  env.push_back("HOME=" + (root.path() / "home").string());
  env.push_back("XDG_RUNTIME_DIR=" + (root.path() / "runtime").string());
  env.push_back("DISPLAY=" + desktop.display());
  env.push_back("VELTO_DEV_FREE_PORTS=1");
  for (const char* passed : {"QTWEBENGINE_CHROMIUM_FLAGS", "CMAKE_CXX_COMPILER_LAUNCHER",
                             "CMAKE_C_COMPILER_LAUNCHER", "CCACHE_BASEDIR", "CCACHE_DIR"})
    if (const char* value = ::getenv(passed)) env.push_back(std::string(passed) + "=" + value);
  const auto out = root.path() / "run.out";
  RunScript run(env, out);
  ASSERT_TRUE(run.started());
  const auto diagnose = [&] { return "scripts/run:\n" + read_file(out); };

  // The script builds, then prints the console's address, with its key, once the service is
  // ready. It may have to build first; a script that ended is not waited for.
  ASSERT_TRUE(eventually(
      [&] { return !run.running() || testing_support::printed_console(read_file(out)); }, 80min))
      << diagnose();
  ASSERT_TRUE(run.running()) << diagnose();
  const std::string printed = read_file(out);
  // It says which program receives the velto:// links from now on.
  EXPECT_THAT(
      printed,
      HasSubstr("velto:// links now open build/debug/src/dev/velto-desktop (the development "
                "program)\n"));
  const auto console = testing_support::printed_console(printed);
  ASSERT_TRUE(console && console->port > 0) << diagnose();
  httplib::Client web("127.0.0.1", console->port);
  // The key goes in the header that the page opened at the address sends.
  web.set_default_headers({{"Velto-Console-Key", console->key}});
  // The window loads the web app.
  ASSERT_TRUE(eventually([&] { return service_saw(web, "GET /agents 200"); }, 2min)) << diagnose();

  // The web app's dark page fills the window at the top left (the engine's error page would be
  // white, the screen without the window black), and the icon shows in the tray host at the bottom
  // left, unlike the host's own background beside it.
  const auto page_shown = [&] {
    int dark = 0;
    for (int x = 40; x < 1280; x += 80) {
      const auto colour = desktop.pixel(x, 700);
      // The page's near-black, not the bare screen's black.
      if (colour && colour->r >= 5 && colour->r < 60 && colour->g >= 5 && colour->g < 60 &&
          colour->b >= 5 && colour->b < 60)
        ++dark;
    }
    return dark >= 14;  // of 16
  };
  const auto icon_shown = [&] {
    const auto background = desktop.pixel(30, 1000);
    for (int y = 996; y < 1020; y += 3)
      for (int x = 3; x < 22; x += 3)
        if (desktop.pixel(x, y) != background) return true;
    return false;
  };
  EXPECT_TRUE(eventually(page_shown, 1min));
  EXPECT_TRUE(eventually(icon_shown, 1min));
  std::filesystem::create_directories(VELTO_RUN_WAY_LOG);
  const auto picture = std::filesystem::path(VELTO_RUN_WAY_LOG) / "screen.png";
  ASSERT_TRUE(desktop.screenshot(picture));
  std::cout << "screen of the README's run way: " << picture.string() << "\n";

  // Paired from the tray ("Connect this computer…", the second item) through the browser.
  ASSERT_TRUE(eventually([&] {
    desktop.choose_tray_item(2);
    return eventually([&] { return std::filesystem::exists(opened); }, 5s);
  })) << diagnose();
  ASSERT_TRUE(eventually([&] {
    const Json devices = get(web, "/console/api/devices");
    return devices.is_array() && devices.size() == 1;
  })) << diagnose()
      << read_file(opened);
  EXPECT_TRUE(eventually(
      [&] { return desktop.press_return_in("Computer connected", root.path() / "search"); }));

  // A command sent from the console comes back with its result.
  const auto sent =
      web.Post("/console/api/commands", R"({"action":"apps","args":{}})", "application/json");
  ASSERT_TRUE(sent && sent->status == 201) << (sent ? sent->body : "no answer");
  const std::string id = util::parse_json(sent->body).value_or(Json()).value("id", "");
  const Json answered = get(web, "/console/api/commands/" + id + "?wait=30");
  EXPECT_EQ(answered.value("state", ""), "answered") << answered.dump();
  EXPECT_THAT(answered["result"].dump(), HasSubstr("Notes"));

  // Ctrl+C ends the program, and the service with it.
  run.interrupt();
  EXPECT_FALSE(web.Get("/console/api/devices")) << "the service still answers";
}

}  // namespace
}  // namespace velto
