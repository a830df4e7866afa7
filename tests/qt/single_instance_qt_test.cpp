#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <optional>

#include "qt/qt_framework.hpp"
#include "qt_env.hpp"
#include "runtime/runtime.hpp"
#include "shell/app.hpp"
#include "shell/login.hpp"
#include "support/child_process.hpp"
#include "support/env_guard.hpp"
#include "support/eventually.hpp"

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

TEST(QtSingleInstance, ALaterLaunchOfLinksAloneIsHandledAsTheLinks) {
  testing_support::PrivateHome home;
  // A pairing's code exchange goes to the test's service, which knows none.
  testing_support::EnvGuard api("VELTO_API_BASE");
  setenv("VELTO_API_BASE", home.service().base_url().c_str(), 1);
  struct Case {
    const char* name;
    std::optional<LoginPurpose> callback_of;  // none: a launch without arguments
    bool shown;
  };
  const Case cases[] = {
      {"a launch without a link", std::nullopt, true},
      {"a web sign-in's callback", LoginPurpose::Web, true},
      {"a pairing sign-in's callback", LoginPurpose::Pair, false},
  };
  std::future<void> launches;
  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    launches = std::async(std::launch::async, [&, app] {
      const auto window = app.window("main");
      for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)window->hide();
        ASSERT_TRUE(testing_support::eventually([&] { return !window->is_visible(); }));
        std::vector<std::string> args;
        if (c.callback_of) {
          const auto state = random_token(24);
          app.state<PendingLogin>().replace({state, random_token(64), *c.callback_of});
          args.push_back("velto://auth/callback?code=c0de&state=" + state);
        }
        EXPECT_EQ(launch_again(args), 0);
        if (c.shown) {
          EXPECT_TRUE(testing_support::eventually([&] { return window->is_visible(); }));
        } else {
          // The pairing has begun, after the window would have been shown.
          EXPECT_TRUE(home.service().wait_for_count("POST /auth/native/exchange", 1));
          EXPECT_FALSE(window->is_visible());
        }
      }
      app.exit(0);
    });
  };
  EXPECT_EQ(run_app(platform::make_qt_framework(), options), 0);
  launches.get();
}

}  // namespace
}  // namespace velto
