// The main window on the real web view: the web app's page is served by the test over HTTPS on
// 127.0.0.1, reached under the web app's own host name. It runs on a private X server, where
// Qt hands URLs to the desktop's opener (the offscreen platform opens none).
#include <httplib.h>

#include <gtest/gtest.h>

#include <QWindow>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "config/build_settings.hpp"
#include "qt/qt_framework.hpp"
#include "qt/qt_window.hpp"
#include "qt_env.hpp"
#include "runtime/runtime.hpp"
#include "shell/app.hpp"
#include "shell/main_window.hpp"
#include "support/file_text.hpp"
#include "tls_peer.hpp"
#include "util/url.hpp"
#include "x_display.hpp"

namespace velto {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The page of the web app: a link to the sign-in bridge path, followed as soon as it loads.
constexpr const char* kAgentsPage = R"(<!doctype html><html><body>
<a id="go" href="/native-auth/start?from=menu">Sign in</a>
<script>window.addEventListener('load', () => document.getElementById('go').click());</script>
</body></html>)";

struct Seen {
  std::mutex mutex;
  std::vector<std::string> user_agents;
  std::vector<std::string> paths;
};

using testing_support::read_file;

// Polls until the condition holds or the time is up.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

// Whether the X server shows the window as far as Qt has heard: true once the answer to its
// mapping has been handled, false once the answer to its unmapping has.
bool exposed(const AppHandle& app, platform::qt::QtWindow& window) {
  bool shown = false;
  auto& qt = dynamic_cast<platform::qt::QtFramework&>(app.framework());
  (void)qt.call_on_main([&]() -> platform::Status {
    shown = window.view()->windowHandle()->isExposed();
    return {};
  });
  return shown;
}

TEST(MainWindowQt, SendsTheUserAgentRefusesAndActsOnBridgeLinksAndComesBack) {
  testing_support::PrivateHome home;
  testing_support::PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::string host = *util::parse_url(config::kWebOrigin)->host;
  ASSERT_TRUE(
      testing_support::write_self_signed(host, home.root() / "cert.pem", home.root() / "key.pem"));

  // The default browser: records the URL it is asked to open.
  const auto bin = home.root() / "bin";
  fs::create_directories(bin);
  const auto opened_file = home.root() / "opened.txt";
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_file.string()
                                  << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  setenv("PATH", (bin.string() + ":" + getenv("PATH")).c_str(), 1);
  unsetenv("BROWSER");
  unsetenv("XDG_CURRENT_DESKTOP");

  Seen seen;
  httplib::SSLServer server((home.root() / "cert.pem").c_str(), (home.root() / "key.pem").c_str());
  ASSERT_TRUE(server.is_valid());
  server.set_logger([&](const httplib::Request& req, const httplib::Response&) {
    std::lock_guard lock(seen.mutex);
    seen.paths.push_back(req.path);
    seen.user_agents.push_back(req.get_header_value("User-Agent"));
  });
  server.Get("/agents", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kAgentsPage, "text/html");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });

  // The web app's host resolves to the test server; its certificate is the test's own.
  testing_support::add_chromium_flags("--host-resolver-rules=\"MAP " + host + " 127.0.0.1:" +
                                      std::to_string(port) + "\" --ignore-certificate-errors");

  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    runtime::spawn([&, app] {
      EXPECT_TRUE(eventually([&] { return !read_file(opened_file).empty(); }))
          << "the sign-in never reached the browser";
      const auto window = app.window("main");
      ASSERT_TRUE(window);
      auto* qt_window = dynamic_cast<platform::qt::QtWindow*>(window.get());
      ASSERT_TRUE(qt_window);

      // The close button only hides the window; show_main brings it back.
      app.run_on_main([qt_window] { qt_window->view()->close(); });
      EXPECT_TRUE(
          eventually([&] { return !window->is_visible() && !exposed(app, *qt_window); }, 10s));
      EXPECT_EQ(app.window("main"), window);
      // Minimised, as the user would leave it: show_main comes only after the X server's answers
      // to the minimising have been handled. Without a window manager, Qt takes a late answer
      // (the window's _NET_WM_STATE changing) as "minimised" again, and nothing ever clears that.
      app.run_on_main([qt_window] { qt_window->view()->showMinimized(); });
      EXPECT_TRUE(eventually([&] { return exposed(app, *qt_window); }, 10s));
      EXPECT_TRUE(window->is_minimized());
      app.run_on_main([app] { show_main(app); });
      EXPECT_TRUE(eventually([&] { return window->is_visible() && !window->is_minimized(); }, 10s))
          << "visible " << window->is_visible() << ", minimised " << window->is_minimized();
      app.exit(0);
    });
  };
  const int status = run_app(platform::make_qt_framework(), options);
  server.stop();
  serving.join();
  EXPECT_EQ(status, 0);

  std::lock_guard lock(seen.mutex);
  ASSERT_FALSE(seen.paths.empty());
  EXPECT_EQ(seen.paths.front(), "/agents");
  EXPECT_EQ(seen.user_agents.front(),
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
            "Gecko) Version/18.0 Safari/605.1.15 VeltoApp/desktop");
  // The bridge path never loaded: the navigation was refused, and the sign-in went to the
  // browser instead.
  for (const auto& path : seen.paths) EXPECT_NE(path, "/native-auth/start");
  const auto opened = read_file(opened_file);
  EXPECT_TRUE(opened.starts_with(std::string(config::kWebOrigin) +
                                 "/native-auth?client=desktop&challenge="))
      << opened;
  EXPECT_EQ(std::count(opened.begin(), opened.end(), '\n'), 1);
}

}  // namespace
}  // namespace velto
