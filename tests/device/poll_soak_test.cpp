// A thousand commands through the poll loop while the service fails at seeded random: server
// errors, cut connections, answers later than the poll's time-out, malformed bodies and expired
// tokens. Every command the service handed out must come back exactly once, and no poll may
// follow a failure sooner than the pause allows.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>
#include <random>

#include "device_fixture.hpp"

namespace velto::device::testing {
namespace {

constexpr const char* kPoll = "POST /devices/dev-1/poll";
constexpr const char* kResults = "POST /devices/dev-1/results";
constexpr int kCommands = 1000;
constexpr auto kSoakPause = 40ms;
// Far above what a loaded machine needs for one answer, so that only the injected late answers
// run out of time.
constexpr auto kSoakPollTimeout = 2s;

enum class Fault { None, ServerError, Dropped, Late, Malformed, Expired };

using PollSoakTest = DeviceTest;

TEST_F(PollSoakTest, EveryDeliveredCommandIsAnsweredOnceAndFailuresArePausedFor) {
  seam().pause = kSoakPause;
  seam().poll_timeout = kSoakPollTimeout;
  seam().renewal_timeout = seam().result_timeout = 5s;
  paired({"dev-1", "a0", "r0"});

  std::mutex mutex;
  std::mt19937 random(20261216);
  std::deque<std::string> waiting;
  for (int i = 0; i < kCommands; ++i) waiting.push_back("c" + std::to_string(i));
  std::vector<Fault> faults;  // per poll, in order of arrival
  std::map<std::string, int> delivered;
  std::string token = "a0";
  int renewals = 0;
  int stale_tokens = 0;
  int unreadable = 0;

  service.on(kPoll, [&](const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    if (request.headers.at("authorization") != "Bearer " + token) ++stale_tokens;
    if (waiting.empty()) {
      faults.push_back(Fault::None);
      return Answer::with(410);  // ends the loop
    }
    const int roll = static_cast<int>(random() % 100);
    Fault fault = Fault::None;
    Answer answer;
    if (roll < 4) {
      fault = Fault::ServerError;
      answer = Answer::with(500 + roll);
    } else if (roll < 7) {
      fault = Fault::Dropped;
      answer = Answer::dropped();
    } else if (roll < 8) {
      fault = Fault::Late;
      answer = Answer::late(kSoakPollTimeout + 1s);
    } else if (roll < 11) {
      fault = Fault::Malformed;
      answer = Answer::with(200, roll == 8 ? R"({"command":{"id":)" : R"({"command":{"id":7}})");
      unreadable += roll == 8 ? 0 : 1;
    } else if (roll < 13) {
      fault = Fault::Expired;
      answer = Answer::with(401);
    } else {
      const std::string id = waiting.front();
      waiting.pop_front();
      ++delivered[id];
      answer = Answer::json(200, {{"command", command(id, "apps")}});
    }
    faults.push_back(fault);
    return answer;
  });
  service.on("POST /auth/refresh", [&](const RecordedRequest&) {
    std::lock_guard lock(mutex);
    token = "a" + std::to_string(++renewals);
    return Answer::json(200, {{"accessToken", token}});
  });
  service.on(kResults, [&](const RecordedRequest&) {
    // The answer to a result is ignored, whatever it is.
    std::lock_guard lock(mutex);
    const int roll = static_cast<int>(random() % 10);
    return roll == 0 ? Answer::with(503) : roll == 1 ? Answer::dropped() : Answer::with(200);
  });

  ::testing::internal::CaptureStderr();
  start_polling(app);
  ASSERT_TRUE(eventually([this] { return !polling(); }, 600s));
  const std::string err = ::testing::internal::GetCapturedStderr();

  std::map<std::string, int> answered;
  for (const auto& request : service.requests(kResults))
    ++answered[body_of(request).value("commandId", "")];
  std::lock_guard lock(mutex);
  EXPECT_EQ(delivered.size(), static_cast<std::size_t>(kCommands));
  EXPECT_EQ(answered, delivered);  // each delivered command answered once, nothing else
  EXPECT_EQ(stale_tokens, 0);

  const auto polls = service.requests(kPoll);
  ASSERT_EQ(polls.size(), faults.size());
  std::map<Fault, int> seen;
  for (std::size_t i = 0; i + 1 < polls.size(); ++i) {
    ++seen[faults[i]];
    const auto& next = polls[i + 1];
    switch (faults[i]) {
      case Fault::ServerError:
      case Fault::Dropped:
        EXPECT_GE(next.received - polls[i].answered, kSoakPause) << "poll " << i;
        break;
      case Fault::Late:
        // Given up after the time-out (less the time to connect), then paused.
        EXPECT_GE(next.received - polls[i].received, kSoakPollTimeout - 100ms + kSoakPause)
            << "poll " << i;
        break;
      default:
        break;
    }
  }
  for (const Fault fault :
       {Fault::ServerError, Fault::Dropped, Fault::Late, Fault::Malformed, Fault::Expired}) {
    EXPECT_GT(seen[fault], 0) << static_cast<int>(fault);
  }
  // One line for each unreadable command, none for a body that is not JSON.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), unreadable);
}

}  // namespace
}  // namespace velto::device::testing
