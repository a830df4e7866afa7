#include <gtest/gtest.h>

#include <future>

#include "qt/qt_framework.hpp"
#include "qt_env.hpp"
#include "runtime/runtime.hpp"
#include "shell/app.hpp"
#include "support/env_guard.hpp"

namespace velto {
namespace {

TEST(QtApp, StartsRunsTheSetupStepAndQuitsWithZero) {
  testing_support::PrivateHome home;
  auto framework = platform::make_qt_framework();
  bool had_window = false;
  std::future<int> dropped;
  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    EXPECT_TRUE(app.framework().on_main_thread());
    had_window = app.window("main") != nullptr;
    EXPECT_EQ(*app.app_data_dir(), home.root() / "home/.local/share" / VELTO_IDENTIFIER);
    // A worker waits for the main thread, then ends the program from there.
    runtime::spawn([app] {
      std::promise<bool> seen;
      auto answer = seen.get_future();
      app.run_on_main([&] { seen.set_value(app.framework().on_main_thread()); });
      EXPECT_TRUE(answer.get());
      app.exit(0);
    });
  };
  EXPECT_EQ(run_app(framework, options), 0);
  EXPECT_TRUE(had_window);
  // The loop is gone: nothing more can be posted.
  EXPECT_FALSE(framework->post([] {}));
}

TEST(QtApp, ASceneThatCannotBeLoadedEndsStartUpWithTheSceneMessage) {
  testing_support::PrivateHome home;
  testing_support::EnvGuard scene("VELTO_SIM_SCENE");
  const auto missing = home.root() / "missing.json";
  setenv("VELTO_SIM_SCENE", missing.c_str(), 1);
  RunOptions options;
  options.after_setup = [](const AppHandle& app) { app.exit(0); };
  testing::internal::CaptureStderr();
  const int status = run_app(platform::make_qt_framework(), options);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, kStartupFailureStatus);
  EXPECT_EQ(err, "error while building Velto AI desktop: cannot read the scene " +
                     missing.string() + ": No such file or directory\n");
}

}  // namespace
}  // namespace velto
