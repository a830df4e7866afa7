// The browser that the program opens: started without a thread of its own for each opening,
// reaped when it ends, and given the user's environment rather than the program's own settings.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QTextEdit>
#include <QTimer>

#include "config/web_origin.hpp"
#include "qt/qt_framework.hpp"
#include "qt_env.hpp"
#include "shell/app.hpp"
#include "shell/login.hpp"
#include "support/env_guard.hpp"
#include "support/eventually.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace velto {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::size_t thread_count() {
  const fs::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// The opener (VELTO_OPENER) is a stand-in that runs the given shell code, then runs on as a
// browser that xdg-open runs in the foreground.
class BrowserLaunchQt : public ::testing::Test {
 protected:
  void opener(const std::string& code) {
    const fs::path script = dir_.path() / "open";
    std::ofstream(script) << "#!/bin/sh\n" << code << "\nexec sleep 120\n";
    fs::permissions(script, fs::perms::owner_all);
    setenv("VELTO_OPENER", script.c_str(), 1);
  }
  fs::path file(const char* name) const { return dir_.path() / name; }

  testing_support::TempDir dir_{"velto-browser"};
  testing_support::EnvGuard opener_guard_{"VELTO_OPENER"};
  testing_support::EnvGuard flags_guard_{"QTWEBENGINE_CHROMIUM_FLAGS"};
};

TEST_F(BrowserLaunchQt, OpeningsHoldNoThreadEachAndTheBrowsersAreReapedWhenTheyEnd) {
  opener("echo $$ >> '" + file("pids").string() + "'");
  const auto framework = platform::make_qt_framework();
  constexpr int kOpenings = 100;
  std::atomic<int> done{0}, failed{0};
  const std::size_t before = thread_count();
  for (int i = 0; i < kOpenings; ++i) {
    framework->open_url("https://example.com/" + std::to_string(i),
                        [&](const platform::Status& opened) {
                          if (!opened) ++failed;
                          ++done;
                        });
  }
  // While the openings wait for their browsers: the one thread that follows every child.
  EXPECT_LE(thread_count(), before + 1);
  ASSERT_TRUE(testing_support::eventually([&] { return done == kOpenings; }, 30s));
  EXPECT_EQ(failed, 0);

  const auto browsers = testing_support::lines_of(file("pids"));
  ASSERT_EQ(browsers.size(), static_cast<std::size_t>(kOpenings));
  for (const auto& browser : browsers) ::kill(std::stoi(browser), SIGTERM);
  for (const auto& browser : browsers)
    EXPECT_TRUE(testing_support::eventually([&] { return !fs::exists("/proc/" + browser); }, 10s))
        << "not reaped: " << testing_support::read_file("/proc/" + browser + "/stat");
}

TEST_F(BrowserLaunchQt, TheBrowserGetsTheUsersEnvironment) {
  const testing_support::PrivateHome home;
  testing_support::add_chromium_flags("--user-flag");
  opener("env > '" + file("env.new").string() + "' && mv '" + file("env.new").string() + "' '" +
         file("env").string() + "'\necho $$ > '" + file("pid").string() + "'");
  std::vector<std::string> users;
  for (char** entry = environ; *entry != nullptr; ++entry) users.emplace_back(*entry);
  const std::string flags =
      std::string("QTWEBENGINE_CHROMIUM_FLAGS=") + getenv("QTWEBENGINE_CHROMIUM_FLAGS");

  std::future<void> browser;
  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    begin_login(app, LoginPurpose::Web);
    browser = std::async(std::launch::async, [this, app] {
      app.exit(testing_support::eventually([&] { return fs::exists(file("pid")); }, 30s) ? 0 : 1);
    });
  };
  ASSERT_EQ(run_app(platform::make_qt_framework(), options), 0) << "the browser did not start";
  browser.get();
  ::kill(std::stoi(testing_support::read_file(file("pid"))), SIGKILL);

  // Everything the browser got is the user's, but for what its shell adds itself.
  const auto got = testing_support::lines_of(file("env"));
  EXPECT_NE(std::find(got.begin(), got.end(), flags), got.end()) << flags;
  for (const auto& entry : got) {
    if (entry.starts_with("PWD=") || entry.starts_with("SHLVL=") || entry.starts_with("_="))
      continue;
    EXPECT_NE(std::find(users.begin(), users.end(), entry), users.end()) << "added: " << entry;
  }
}

// A default browser that cannot start (xdg-open ends with status 4, as when Chromium refuses to
// run as root): the sign-in's log line stays, and the window shows a dialog with the sign-in
// page's address, which the user can copy and open by hand.
TEST_F(BrowserLaunchQt, ABrowserThatCannotOpenIsToldInADialogWithTheAddressToCopy) {
  // Long enough for the opener to start and end on a busy machine.
  constexpr auto kNoDialogAfter = 30s;
  const testing_support::PrivateHome home;
  opener("printf '%s' \"$1\" > '" + file("url").string() + "'\nexit 4");
  struct Seen {
    QString title;
    QString text;
    QString copied;
  } seen;
  ::testing::internal::CaptureStderr();
  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    begin_login(app, LoginPurpose::Web);
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [&, app, timer] {
      QMessageBox* box = nullptr;
      for (auto* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible())
          box = found;
      if (!box) return;
      timer->stop();
      seen.title = box->windowTitle();
      if (auto* text = box->findChild<QTextEdit*>()) {
        seen.text = text->toPlainText();
        text->selectAll();
        text->copy();
        seen.copied = QApplication::clipboard()->text();
      }
      box->buttons().front()->click();
      app.exit(0);
    });
    timer->start(20);
    QTimer::singleShot(kNoDialogAfter, [app] { app.exit(1); });
  };
  ASSERT_EQ(run_app(platform::make_qt_framework(), options), 0) << "no dialog showed";
  const std::string err = ::testing::internal::GetCapturedStderr();

  const std::string url = testing_support::read_file(file("url"));
  ASSERT_TRUE(url.starts_with(config::web_origin() + "/native-auth?")) << url;
  EXPECT_NE(err.find("[login] gagal buka browser: " + file("open").string() +
                     " ended with exit status 4\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(seen.title.toStdString(), kBrowserFailedTitle);
  EXPECT_EQ(seen.text.toStdString(), kBrowserFailedMessage + url);
  EXPECT_EQ(seen.copied, seen.text);
}

}  // namespace
}  // namespace velto
