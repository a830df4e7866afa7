// What the program writes on its terminal: nothing while it starts and shows the web app, also
// when the web app cannot be reached and the web engine shows its own error page instead; and
// only its own tagged lines when it opens the browser, whatever the browser writes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <QTimer>
#include <QWebEngineView>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/opener.hpp"
#include "platform/unique_fd.hpp"
#include "qt/qt_framework.hpp"
#include "qt/qt_window.hpp"
#include "qt_env.hpp"
#include "shell/app.hpp"
#include "shell/login.hpp"
#include "shell/navigation.hpp"
#include "support/env_guard.hpp"
#include "support/file_text.hpp"
#include "util/url.hpp"
#include "x_display.hpp"

namespace velto {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program on a private X display and home, its web app's host not found (as with the
// default build's placeholder origin) and the logging rules left at the program's own.
class StartupOutputQt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    testing_support::add_chromium_flags("--host-resolver-rules=\"MAP * ~NOTFOUND\"");
    unsetenv("QT_LOGGING_RULES");
    unsetenv("VELTO_OPENER");
    unsetenv("BROWSER");
  }

  struct Output {
    int status = -1;
    std::string out, err;
  };
  // Runs the program until `after_setup` makes it end, with both standard streams captured.
  Output run(std::function<void(const AppHandle&)> after_setup) {
    RunOptions options;
    options.after_setup = std::move(after_setup);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Output output;
    output.status = run_app(platform::make_qt_framework(), options);
    output.err = testing::internal::GetCapturedStderr();
    output.out = testing::internal::GetCapturedStdout();
    return output;
  }

  // A folder for PATH that holds only the given `xdg-open` script, or nothing.
  fs::path bin(const std::string& xdg_open = {}) {
    const fs::path dir = home_.root() / "bin";
    fs::create_directories(dir);
    if (!xdg_open.empty()) {
      std::ofstream(dir / "xdg-open") << "#!/bin/sh\n" << xdg_open << "\n";
      fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    }
    return dir;
  }
  const fs::path& root() const { return home_.root(); }

 private:
  testing_support::PrivateHome home_;
  testing_support::PrivateDisplay display_;
  testing_support::EnvGuard flags_guard_{"QTWEBENGINE_CHROMIUM_FLAGS"};
  testing_support::EnvGuard rules_guard_{"QT_LOGGING_RULES"};
  testing_support::EnvGuard opener_guard_{"VELTO_OPENER"};
  testing_support::EnvGuard browser_guard_{"BROWSER"};
  testing_support::EnvGuard path_guard_{"PATH"};
};

// Ends the program a moment after the page has loaded: the error page's own script runs once
// it has loaded.
std::function<void(const AppHandle&)> exit_after_load(bool& loaded) {
  return [&loaded](const AppHandle& app) {
    auto* window = dynamic_cast<platform::qt::QtWindow*>(app.window("main").get());
    ASSERT_TRUE(window);
    QObject::connect(window->view(), &QWebEngineView::loadFinished, window->view(), [&, app] {
      loaded = true;
      QTimer::singleShot(1500, [app] { app.exit(0); });
    });
  };
}

TEST_F(StartupOutputQt, StartingAndShowingTheWebAppPrintsNothing) {
  bool loaded = false;
  const Output output = run(exit_after_load(loaded));
  EXPECT_EQ(output.status, 0);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(output.err, "");
  EXPECT_EQ(output.out, "");
}

TEST_F(StartupOutputQt, TheEnginesOwnReportsStayOff) {
  // The engine reports trouble of its own in its log, e.g. on a loaded machine its graphics
  // process's note that a context could not be made at once. A report it makes every time: its
  // developer-tools server cannot take a port that is held already.
  const platform::UniqueFd held(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(held.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(::listen(held.get(), 1), 0);
  ASSERT_EQ(::getsockname(held.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
  testing_support::add_chromium_flags("--remote-debugging-port=" +
                                      std::to_string(ntohs(address.sin_port)));
  bool loaded = false;
  const Output output = run(exit_after_load(loaded));
  EXPECT_EQ(output.status, 0);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(output.err, "");
}

// A sign-in and an outside link, each handed to the browser; the program ends once the opener
// has had its time.
void open_both(const AppHandle& app) {
  begin_login(app, LoginPurpose::Web);
  EXPECT_FALSE(allow_navigation(app, *util::parse_url("https://example.com/outside")));
  QTimer::singleShot(platform::opener::kLaunchWait + 1500ms, [app] { app.exit(0); });
}

TEST_F(StartupOutputQt, NoBrowserIsTheSignInsOneLine) {
  setenv("PATH", bin().c_str(), 1);  // no xdg-open, no browser
  const Output output = run(open_both);
  EXPECT_EQ(output.status, 0);
  EXPECT_EQ(output.err,
            "[login] gagal buka browser: cannot start xdg-open: No such file or directory\n");
  EXPECT_EQ(output.out, "");
}

TEST_F(StartupOutputQt, WhatTheBrowserWritesStaysOffTheTerminal) {
  // A browser that talks on both streams: the sign-in's stays open (as a browser that xdg-open
  // runs in the foreground), the outside link's fails after talking (dropped, as the filter
  // drops it).
  const fs::path pid = root() / "browser.pid";
  setenv("PATH",
         bin("echo \"browser out $1\"; echo \"browser err $1\" >&2\n"
             "case \"$1\" in *native-auth*) echo $$ > '" +
             pid.string() + "'; exec /bin/sleep 60;; esac\nexit 3")
             .c_str(),
         1);
  const Output output = run(open_both);
  EXPECT_EQ(output.status, 0);
  EXPECT_EQ(output.err, "");
  EXPECT_EQ(output.out, "");
  ASSERT_TRUE(fs::exists(pid)) << "the sign-in's browser did not start";
  ::kill(std::stoi(testing_support::read_file(pid)), SIGKILL);
}

}  // namespace
}  // namespace velto
