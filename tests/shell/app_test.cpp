#include "shell/app.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <typeindex>

#include "computer/state.hpp"
#include "device/device_state.hpp"
#include "running_app.hpp"
#include "shell/login.hpp"
#include "shell/tray.hpp"
#include "support/eventually.hpp"
#include "support/stderr_file.hpp"
#include "support/temp_dir.hpp"
#include "update/updater.hpp"

namespace velto {
namespace {

using platform::Plugin;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using testing_support::RunningApp;

TEST(App, RegistersPluginsAndStateInOrderThenRunsUntilExit) {
  RunningApp running;
  running.start();
  EXPECT_EQ(running.fw->plugins(),
            (std::vector<Plugin>{Plugin::SingleInstance, Plugin::DeepLink, Plugin::Opener,
                                 Plugin::Process, Plugin::Dialog}));
  // The setup step registers the self-updater, then the tray's items, after the three state
  // objects.
  EXPECT_EQ(running.app->state_order(),
            (std::vector<std::type_index>{typeid(PendingLogin), typeid(device::DeviceState),
                                          typeid(computer::ComputerState),
                                          typeid(update::SelfUpdater), typeid(TrayItems)}));
  // Every state object starts empty.
  auto& device = running.app->state<device::DeviceState>();
  EXPECT_FALSE(device.pairing);
  EXPECT_FALSE(device.polling);
  EXPECT_FALSE(running.app->state<computer::ComputerState>().paused);
  EXPECT_FALSE(running.app->state<PendingLogin>().take_matching(""));

  const auto main = running.fw->headless_window("main");
  ASSERT_TRUE(main);
  EXPECT_TRUE(main->is_visible());
  EXPECT_EQ(running.stop(0), 0);
}

TEST(App, ClosingTheMainWindowHidesItAndReopenShowsItAgain) {
  RunningApp running;
  running.start();
  const auto main = running.fw->headless_window("main");
  ASSERT_TRUE(main);
  running.fw->request_close("main");
  running.settle();
  EXPECT_EQ(running.fw->headless_window("main"), main);
  EXPECT_FALSE(main->is_visible());

  main->minimize();
  running.fw->reopen();
  running.settle();
  EXPECT_TRUE(main->is_visible());
  EXPECT_FALSE(main->is_minimized());
  const auto log = main->log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ((std::vector<std::string>(log.end() - 3, log.end())),
            (std::vector<std::string>{"unminimize", "show", "focus"}));
  // The page was never reloaded.
  EXPECT_EQ(main->url(), std::string(VELTO_WEB_ORIGIN) + "/agents");
  EXPECT_EQ(running.stop(), 0);
}

TEST(App, CloseRequestsOfOtherWindowsAreLeftToTheFramework) {
  RunningApp running;
  running.start();
  platform::WindowSpec other;
  other.label = "other";
  ASSERT_TRUE(running.fw->create_window(std::move(other)));
  running.fw->request_close("other");
  running.settle();
  EXPECT_FALSE(running.fw->headless_window("other"));
  EXPECT_TRUE(running.fw->headless_window("main")->is_visible());
}

TEST(App, ASecondLaunchShowsTheMainWindow) {
  RunningApp running;
  running.start();
  const auto main = running.fw->headless_window("main");
  running.fw->request_close("main");
  running.fw->second_launch({"velto-desktop"}, "/somewhere");
  running.settle();
  EXPECT_TRUE(main->is_visible());
  const auto log = main->log();
  EXPECT_EQ(log.back(), "focus");
}

TEST(App, ALaunchDeepLinkWithNoSignInPendingIsIgnored) {
  RunningApp running;
  running.fw->set_launch_urls(std::vector<std::string>{"velto://auth/callback?code=c&state=s"});
  CaptureStderr();
  running.start();
  EXPECT_EQ(GetCapturedStderr(), "[login] deeplink state gak cocok, diabaikan\n");
  EXPECT_EQ(running.fw->headless_window("main")->url(), std::string(VELTO_WEB_ORIGIN) + "/agents");
  EXPECT_EQ(running.stop(), 0);
}

TEST(App, AFailingSetupStepEndsTheProgram) {
  struct Case {
    std::function<void(platform::headless::HeadlessFramework&)> arrange;
    std::string message;
  };
  const Case cases[] = {
      {[](auto& fw) { fw.fail_create_window("no display"); }, "Failed to setup app: no display\n"},
      {[](auto& fw) { fw.fail_create_tray("no tray icon"); },
       "Failed to setup app: no tray icon\n"},
      {[](auto& fw) { fw.set_shortcut_result(std::unexpected("unknown key: Space")); },
       "Failed to setup app: unknown key: Space\n"},
      {[](auto& fw) { fw.set_launch_urls(std::unexpected("cannot read launch URLs")); },
       "Failed to setup app: cannot read launch URLs\n"},
  };
  for (const auto& c : cases) {
    RunningApp running;
    c.arrange(*running.fw);
    CaptureStderr();
    running.start();
    EXPECT_EQ(running.join(), kStartupFailureStatus);
    EXPECT_EQ(GetCapturedStderr(), c.message);
    EXPECT_FALSE(running.app);
  }
}

TEST(App, UpdateSettingsThatCannotBeUsedAreTheUpdateLineAndStartUpGoesOn) {
  testing_support::TempDir dir;
  RunningApp running;
  // An update endpoint that is not https: the self-updater is still registered, and its update
  // task reports the settings.
  ::setenv("VELTO_UPDATE_URL", "http://cdn.example/latest.json", 1);
  const testing_support::StderrFile err(dir.path() / "stderr");
  running.start();
  ASSERT_TRUE(running.app);
  EXPECT_TRUE(running.app->try_state<update::SelfUpdater>());
  EXPECT_TRUE(running.fw->headless_window("main")->is_visible());
  EXPECT_TRUE(testing_support::eventually([&] { return !err.lines("[update] ").empty(); }));
  EXPECT_EQ(running.stop(0), 0);
  EXPECT_EQ(
      err.lines("[update] "),
      std::vector<std::string>{
          "[update] the updater's endpoint is not an https URL: http://cdn.example/latest.json"});
  EXPECT_TRUE(err.lines("Failed to setup app").empty());
  // The task has ended: no manifest request is coming to wait for.
  running.app.reset();
}

TEST(App, AnApplicationThatCannotBeBuiltEndsTheProgram) {
  // A framework whose plugin fails to start.
  class Unbuildable : public platform::headless::HeadlessFramework {
   public:
    int run(platform::AppIdentity, platform::AppHooks hooks) override {
      hooks.build_failed("the instance socket is taken");
      return 1;
    }
  };
  RunningApp running(std::make_shared<Unbuildable>());
  CaptureStderr();
  running.start();
  EXPECT_EQ(running.join(), kStartupFailureStatus);
  EXPECT_EQ(GetCapturedStderr(),
            "error while building Velto AI desktop: the instance socket is taken\n");
}

TEST(App, ContextFailuresEndTheProgramBeforeTheLoop) {
  const auto failing = [](ContextBuilder build) {
    RunOptions options;
    options.build_context = std::move(build);
    return options;
  };
  RunOptions no_thread;
  no_thread.context_stack_size = SIZE_MAX / 2;
  const std::pair<RunOptions, std::string> cases[] = {
      {failing([] {
         return std::expected<config::AppContext, std::string>(std::unexpected("bad version"));
       }),
       "failed to build the application context: bad version\n"},
      {failing([]() -> std::expected<config::AppContext, std::string> {
         throw std::runtime_error("out of memory");
       }),
       "failed to build the application context: out of memory\n"},
      {no_thread, "unable to create thread with 8MiB stack: "},
  };
  for (const auto& [options, message] : cases) {
    RunningApp running;
    CaptureStderr();
    running.start(options);
    EXPECT_EQ(running.join(), kStartupFailureStatus);
    EXPECT_TRUE(GetCapturedStderr().starts_with(message)) << message;
    EXPECT_FALSE(running.fw->headless_window("main"));
  }
}

TEST(App, TheContextIsBuiltOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  bool other_thread = false;
  const auto caller = pthread_self();
  auto context = build_context_on_thread(
      [&]() -> std::expected<config::AppContext, std::string> {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        other_thread = !pthread_equal(caller, pthread_self());
        return config::build_context(config::AssetTable::built_in());
      },
      kContextStackSize);
  ASSERT_TRUE(context);
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_EQ(context->config.product_name, "Velto AI");
}

}  // namespace
}  // namespace velto
