// What the program writes on its terminal while it starts and shows the web app: nothing, also
// when the web app cannot be reached and the web engine shows its own error page instead.
#include <gtest/gtest.h>

#include <QTimer>
#include <QWebEngineView>

#include <cstdlib>
#include <sstream>
#include <string>

#include "qt/qt_framework.hpp"
#include "qt/qt_window.hpp"
#include "qt_env.hpp"
#include "shell/app.hpp"
#include "support/env_guard.hpp"
#include "x_display.hpp"

namespace velto {
namespace {

// The captured output without the web engine's note that a graphics context could not be made
// at once: on a loaded machine its graphics process reports that and tries again by itself.
std::string without_graphics_retries(const std::string& err) {
  std::istringstream lines(err);
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (line.find("kTransientFailure") == std::string::npos) kept += line + '\n';
  return kept;
}

TEST(StartupOutputQt, StartingAndShowingTheWebAppPrintsNothing) {
  testing_support::PrivateHome home;
  testing_support::PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  // As with the default build's placeholder origin, the web app's host is not found.
  testing_support::EnvGuard flags_guard("QTWEBENGINE_CHROMIUM_FLAGS");
  testing_support::add_chromium_flags("--host-resolver-rules=\"MAP * ~NOTFOUND\"");
  testing_support::EnvGuard rules_guard("QT_LOGGING_RULES");
  unsetenv("QT_LOGGING_RULES");

  bool loaded = false;
  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    auto* window = dynamic_cast<platform::qt::QtWindow*>(app.window("main").get());
    ASSERT_TRUE(window);
    // The error page's own script runs once it has loaded; a moment later the program ends.
    QObject::connect(window->view(), &QWebEngineView::loadFinished, window->view(), [&, app] {
      loaded = true;
      QTimer::singleShot(1500, [app] { app.exit(0); });
    });
  };
  testing::internal::CaptureStderr();
  const int status = run_app(platform::make_qt_framework(), options);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(without_graphics_retries(err), "");
}

}  // namespace
}  // namespace velto
