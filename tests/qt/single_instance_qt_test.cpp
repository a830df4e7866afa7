#include <gtest/gtest.h>
#include <unistd.h>

#include <future>

#include "qt/qt_framework.hpp"
#include "qt_env.hpp"
#include "runtime/runtime.hpp"
#include "shell/app.hpp"
#include "support/child_process.hpp"

namespace velto {
namespace {

// Runs the later launch with the arguments; its exit status.
int launch_again(const std::vector<std::string>& args) {
  std::vector<std::string> argv{VELTO_INSTANCE_PEER};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::run_child(std::move(argv),
                                    {std::string("PEER_IDENTIFIER=") + VELTO_IDENTIFIER,
                                     std::string("XDG_RUNTIME_DIR=") + getenv("XDG_RUNTIME_DIR")});
}

TEST(QtSingleInstance, ALaterLaunchShowsTheWindowAndHandsOverItsDeepLinks) {
  testing_support::PrivateHome home;
  std::future<int> later;
  bool shown_again = false;
  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    (void)app.window("main")->hide();
    later = std::async(std::launch::async, [app, &shown_again] {
      const int status =
          launch_again({"--flag", "velto://auth/callback?code=c&state=nobody-pending"});
      // The hand-over is heard on the main thread; wait for it to be handled.
      for (int i = 0; i < 200 && !app.window("main")->is_visible(); ++i) usleep(10000);
      shown_again = app.window("main")->is_visible();
      app.exit(0);
      return status;
    });
  };
  testing::internal::CaptureStderr();
  const int status = run_app(platform::make_qt_framework(), options);
  const auto err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(later.get(), 0);
  EXPECT_TRUE(shown_again);
  // The velto URL reached the login handler, which found no sign-in pending.
  EXPECT_NE(err.find("[login] deeplink state gak cocok, diabaikan"), std::string::npos) << err;
}

}  // namespace
}  // namespace velto
