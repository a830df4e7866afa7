#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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

// A browser that takes its time: the opener runs for a second and a half. Meanwhile the main
// thread goes on with what was posted after the request to open.
TEST(QtApp, TheMainThreadGoesOnWhileTheOpenerRuns) {
  testing_support::PrivateHome home;
  testing_support::EnvGuard opener("VELTO_OPENER");
  const auto stand_in = home.root() / "slow-opener";
  const auto ended = home.root() / "ended";
  std::ofstream(stand_in) << "#!/bin/sh\nsleep 1.5\ntouch '" << ended.string() << "'\n";
  std::filesystem::permissions(stand_in, std::filesystem::perms::owner_all);
  setenv("VELTO_OPENER", stand_in.c_str(), 1);

  std::promise<bool> next_job;  // whether the opener had ended when the next job ran
  auto opener_ended_first = next_job.get_future();
  std::promise<platform::Status> answer;
  auto opened = answer.get_future();
  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    app.open_url("https://example.com/", [&](platform::Status s) { answer.set_value(s); });
    app.run_on_main([&] { next_job.set_value(std::filesystem::exists(ended)); });
    runtime::spawn([&, app] {
      EXPECT_EQ(opener_ended_first.wait_for(std::chrono::seconds(20)), std::future_status::ready);
      EXPECT_EQ(opened.wait_for(std::chrono::seconds(20)), std::future_status::ready);
      app.exit(0);
    });
  };
  EXPECT_EQ(run_app(platform::make_qt_framework(), options), 0);
  EXPECT_FALSE(opener_ended_first.get());
  EXPECT_TRUE(opened.get());
  EXPECT_TRUE(std::filesystem::exists(ended));
}

}  // namespace
}  // namespace velto
