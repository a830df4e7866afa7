#include "computer/takeover.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <mutex>

namespace velto::computer::takeover {
namespace {

using namespace std::chrono_literals;
using platform::events::EventType;

constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr pid_t kOwnPid = 100;
constexpr pid_t kOtherPid = 200;

// A world the detector reads: a hand-moved monotonic clock, input timing per event type as of
// the clock's reading, and the front-most pid.
class TakeoverTest : public testing::Test {
 protected:
  TakeoverTest() {
    *BURST.lock() = std::nullopt;
    previous_ = set_environment({
        [this] { return now(); },
        [this](EventType type) {
          ++queries_;
          return seconds_[type];
        },
        [this] { return front_; },
        [] { return kOwnPid; },
    });
  }
  ~TakeoverTest() override {
    set_environment(previous_);
    *BURST.lock() = std::nullopt;
  }

  Instant now() const { return Instant{} + clock_; }
  void advance(Clock::duration by) { clock_ += std::chrono::duration_cast<Clock::duration>(by); }
  // A key press `ago` seconds before the clock's current reading; no mouse input.
  void key_pressed(double ago) {
    seconds_ = {{EventType::LeftMouseDown, kNever},
                {EventType::RightMouseDown, kNever},
                {EventType::KeyDown, ago}};
  }

  Clock::duration clock_ = 1000s;
  std::map<EventType, double> seconds_{{EventType::LeftMouseDown, kNever},
                                       {EventType::RightMouseDown, kNever},
                                       {EventType::KeyDown, kNever}};
  std::optional<pid_t> front_ = kOtherPid;
  int queries_ = 0;
  Environment previous_;
};

TEST_F(TakeoverTest, FirstCommandOfABurstIsNeverATakeover) {
  key_pressed(0);
  EXPECT_FALSE(user_took_over());
  EXPECT_EQ(queries_, 0);
  ASSERT_TRUE(BURST.copy());
  EXPECT_EQ(BURST.copy()->baseline, now());
  EXPECT_EQ(BURST.copy()->last_check, now());
}

TEST_F(TakeoverTest, BurstsEndAfterNinetyWholeSeconds) {
  EXPECT_FALSE(user_took_over());
  advance(89900ms);
  key_pressed(0);
  EXPECT_TRUE(user_took_over()) << "89.9 s after the last check continues the burst";

  advance(90s);
  key_pressed(0);
  EXPECT_FALSE(user_took_over()) << "90.0 s after the last check opens a new burst";
  EXPECT_EQ(BURST.copy()->baseline, now());
}

TEST_F(TakeoverTest, ClockReadingBeforeLastCheckCountsAsNoTimeElapsed) {
  EXPECT_FALSE(user_took_over());
  advance(5s);
  mark_baseline();
  clock_ -= 100s;
  key_pressed(0);
  EXPECT_FALSE(user_took_over());
  EXPECT_EQ(queries_, 3) << "the burst continued, so the input timing was read";
}

TEST_F(TakeoverTest, InputCountsOnlyStrictlyLaterThanTheGrace) {
  EXPECT_FALSE(user_took_over());
  advance(10s);
  mark_baseline();
  advance(1s);
  key_pressed(0.3);  // 0.7 s after the baseline
  EXPECT_FALSE(user_took_over());
  key_pressed(0.29);  // 0.71 s after the baseline
  EXPECT_TRUE(user_took_over());
}

TEST_F(TakeoverTest, TakesTheSmallestFiniteAnswerAndReadsNegativeAsNow) {
  EXPECT_FALSE(user_took_over());
  advance(5s);
  struct Case {
    double left, right, key;
    bool took_over;
  };
  const Case cases[] = {
      {kNever, kNever, kNever, false},
      {kNaN, kNaN, kNaN, false},
      {kNaN, -kNever, kNever, false},
      {kNaN, 1.0, kNever, true},
      {100.0, kNaN, 1.0, true},
      {100.0, 50.0, kNever, false},    // both before the baseline's grace
      {-3.0, kNever, kNever, true},    // negative: input now
      {kNever, kNever, 1e300, false},  // before the clock's origin
      {kNever, kNever, 2000.0, false},
  };
  for (const auto& c : cases) {
    seconds_ = {{EventType::LeftMouseDown, c.left},
                {EventType::RightMouseDown, c.right},
                {EventType::KeyDown, c.key}};
    EXPECT_EQ(user_took_over(), c.took_over) << c.left << " " << c.right << " " << c.key;
  }
}

TEST_F(TakeoverTest, FrontApplicationDecides) {
  EXPECT_FALSE(user_took_over());
  advance(5s);
  key_pressed(0.5);
  front_ = kOwnPid;
  EXPECT_FALSE(user_took_over()) << "this program in front";
  front_ = std::nullopt;
  EXPECT_TRUE(user_took_over()) << "no application in front";
  front_ = kOtherPid;
  EXPECT_TRUE(user_took_over());
}

TEST_F(TakeoverTest, MarkBaselineNeedsABurstAndResumeStartsAfresh) {
  mark_baseline();
  EXPECT_FALSE(BURST.copy());

  EXPECT_FALSE(user_took_over());
  advance(5s);
  key_pressed(0.1);
  EXPECT_TRUE(user_took_over());
  *BURST.lock() = std::nullopt;  // computer use resumed
  EXPECT_FALSE(user_took_over());
}

TEST_F(TakeoverTest, BurstIsNotLockedDuringTheQueries) {
  EXPECT_FALSE(user_took_over());
  advance(5s);
  bool free = false;
  set_environment({
      [this] { return now(); },
      [&](EventType) {
        // Another thread must be able to take the lock while the detector queries.
        auto other = std::async(std::launch::async, [] { return BURST.copy().has_value(); });
        free = other.wait_for(5s) == std::future_status::ready;
        return 0.0;
      },
      [] { return std::optional<pid_t>(kOtherPid); },
      [] { return kOwnPid; },
  });
  EXPECT_TRUE(user_took_over());
  EXPECT_TRUE(free);
}

}  // namespace
}  // namespace velto::computer::takeover
