#include "headless/headless_framework.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "runtime/runtime.hpp"

namespace platform::headless {
namespace {

TEST(HeadlessFramework, RunsSetupThenPostedJobsThenEndsWithStatus) {
  auto fw = std::make_shared<HeadlessFramework>();
  std::vector<std::string> seen;
  AppHooks hooks;
  hooks.setup = [&]() -> Status {
    seen.push_back("setup");
    EXPECT_TRUE(fw->on_main_thread());
    fw->post([&] { seen.push_back("job"); });
    fw->post([&] { fw->exit(7); });
    return {};
  };
  EXPECT_EQ(fw->run({}, hooks), 7);
  EXPECT_EQ(seen, (std::vector<std::string>{"setup", "job"}));
  EXPECT_FALSE(fw->post([] {}));
}

TEST(HeadlessFramework, DropsQueuedJobsAtShutdownSoTheirPromisesBreak) {
  auto fw = std::make_shared<HeadlessFramework>();
  std::future<int> dropped;
  AppHooks hooks;
  hooks.setup = [&]() -> Status {
    auto promise = std::make_shared<std::promise<int>>();
    dropped = promise->get_future();
    fw->post([&] { fw->exit(0); });
    fw->post([p = std::move(promise)] { p->set_value(1); });
    return {};
  };
  EXPECT_EQ(fw->run({}, hooks), 0);
  EXPECT_THROW(dropped.get(), std::future_error);
}

TEST(HeadlessFramework, FailedSetupEndsTheLoop) {
  HeadlessFramework fw;
  AppHooks hooks;
  hooks.setup = []() -> Status { return std::unexpected("boom"); };
  EXPECT_NE(fw.run({}, hooks), 0);
}

TEST(HeadlessFramework, ScriptedDialogsAreRecorded) {
  HeadlessFramework fw;
  fw.set_dialog_answerer([](const MessageDialog& d) -> DialogAnswer {
    if (d.title == "broken") return std::unexpected("cannot show");
    return d.buttons.back();
  });
  EXPECT_EQ(fw.show_dialog_blocking({"t", "m", DialogKind::Warning, {"Yes", "No"}}), "No");
  EXPECT_FALSE(fw.show_dialog_blocking({"broken", "m", DialogKind::Info, {}}));
  ASSERT_EQ(fw.dialogs_shown().size(), 2u);
  EXPECT_EQ(fw.dialogs_shown()[0].kind, DialogKind::Warning);
}

TEST(Runtime, SpawnBlockingTurnsThrowsIntoFailedFutures) {
  auto ok = velto::runtime::spawn_blocking([] { return 42; });
  EXPECT_EQ(ok.get(), 42);
  auto bad = velto::runtime::spawn_blocking([]() -> int { throw std::runtime_error("nope"); });
  try {
    bad.get();
    FAIL();
  } catch (...) {
    EXPECT_EQ(velto::runtime::failure_text(std::current_exception()), "nope");
  }
}

}  // namespace
}  // namespace platform::headless
