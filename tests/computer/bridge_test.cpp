#include "computer/bridge.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <stdexcept>
#include <thread>

#include "headless/headless_framework.hpp"
#include "support/headless_loop.hpp"

namespace velto::computer {
namespace {

using platform::headless::HeadlessFramework;

// A headless framework that counts the jobs posted to it, so a test knows when a job is queued.
class CountingFramework : public HeadlessFramework {
 public:
  bool post(std::function<void()> job) override {
    const bool posted = HeadlessFramework::post(std::move(job));
    std::lock_guard lock(mutex_);
    ++posts_;
    changed_.notify_all();
    return posted;
  }
  void wait_for_posts(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return posts_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int posts_ = 0;
};

// The event loop running on a thread of the test, as the program's main thread would.
class BridgeTest : public testing::Test {
 protected:
  std::shared_ptr<CountingFramework> framework_ = std::make_shared<CountingFramework>();
  AppHandle app_{framework_};
  testing_support::HeadlessLoop loop_{framework_};
};

TEST_F(BridgeTest, ResultsPassThroughUnchangedFromTheMainThread) {
  auto value = on_main(app_, [this] { return framework_->on_main_thread() ? 42 : -1; });
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 42);

  const auto coded = ComputerError::coded("SECURE_FIELD");
  Result<std::string> failed =
      on_main(app_, [&]() -> Result<std::string> { return std::unexpected(coded); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), coded);

  auto json = on_main(app_, []() -> JsonResult { return util::Json{{"ok", true}}; });
  ASSERT_TRUE(json);
  EXPECT_EQ(*json, (util::Json{{"ok", true}}));

  bool ran = false;
  Result<void> nothing = on_main(app_, [&] { ran = true; });
  EXPECT_TRUE(nothing);
  EXPECT_TRUE(ran);
}

TEST_F(BridgeTest, ThrowingJobGivesItsTextWithoutCode) {
  auto result = on_main(app_, []() -> int { throw std::runtime_error("element vanished"); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ComputerError::message_only("element vanished"));
  // The loop survived the failure.
  EXPECT_TRUE(on_main(app_, [] { return 1; }));
}

TEST_F(BridgeTest, JobDroppedAtShutdownReadsAsClosedChannel) {
  // Hold the loop in a job, queue the bridge's job behind it, then end the loop.
  std::promise<void> release;
  auto gate = release.get_future().share();
  framework_->post([gate] { gate.wait(); });
  auto pending = std::async(std::launch::async, [this] { return on_main(app_, [] { return 7; }); });
  framework_->wait_for_posts(2);
  framework_->exit(0);
  release.set_value();
  auto result = pending.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ComputerError::message_only("receiving on a closed channel"));
}

TEST_F(BridgeTest, RefusedPostGivesTheFrameworksTextAndRunsNothing) {
  loop_.stop();
  bool ran = false;
  auto result = on_main(app_, [&] { ran = true; });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ComputerError::message_only(framework_->post_error_text()));
  EXPECT_FALSE(ran);
}

TEST_F(BridgeTest, CalledOnTheMainThreadTheJobRunsThere) {
  Result<int> result = std::unexpected(ComputerError::message_only("not run"));
  framework_->run_and_wait([&] { result = on_main(app_, [] { return 5; }); });
  EXPECT_EQ(result, 5);
}

TEST_F(BridgeTest, FrontAppWithNoAppInFrontIsNoneNotAnError) {
  auto front = front_app(app_);
  ASSERT_TRUE(front);
  EXPECT_EQ(*front, std::nullopt);
}

TEST(Blocking, PassesResultsThroughAndTurnsThrowsIntoErrors) {
  auto value = blocking([]() -> JsonResult { return util::Json("done"); });
  EXPECT_EQ(value, util::Json("done"));
  auto coded = blocking([]() -> JsonResult {
    return std::unexpected(ComputerError::coded("AUTOMATION_PERMISSION_MISSING"));
  });
  EXPECT_EQ(coded.error(), ComputerError::coded("AUTOMATION_PERMISSION_MISSING"));
  auto thrown = blocking([]() -> JsonResult { throw std::runtime_error("pipe broke"); });
  EXPECT_EQ(thrown.error(), ComputerError::message_only("pipe broke"));
  auto worker = blocking([] { return std::this_thread::get_id(); });
  EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(Settle, ReturnsNoSoonerThanTheDelay) {
  const auto start = std::chrono::steady_clock::now();
  settle(300);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

}  // namespace
}  // namespace velto::computer
