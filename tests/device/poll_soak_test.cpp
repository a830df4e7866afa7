// A thousand commands through the poll loop while the service fails at seeded random: server
// errors, cut connections, answers later than the poll's time-out, malformed bodies, and tokens
// that end, refusing a poll or a result. Every command must come back exactly once, and no poll
// may follow a failure sooner than the pause allows.
//
// A command can go out in an answer that the program never reads: an answer later than the
// poll's time-out, or on a loaded machine one that comes just as the poll runs out of time. The
// service then puts the command back, as the real one does, once the next poll shows that no
// result came for it; that poll must come on a new connection, since the program gives a
// connection up only when a request on it fails.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>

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
  std::vector<Fault> faults;            // per poll, in order of arrival
  std::map<std::string, int> answered;  // results the service took
  // The command of the last poll's answer while no result has come for it, and the connection
  // it went out on.
  std::optional<std::pair<std::string, int>> awaited;
  int skipped = 0;  // commands put back although their answer's connection was kept
  std::string token = "a0";
  std::string token_ended_for;  // the command whose result last found its token ended
  int renewals = 0;
  int stale_tokens = 0;
  int unreadable = 0;

  service.on(kPoll, [&](const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    if (request.headers.at("authorization") != "Bearer " + token) ++stale_tokens;
    if (awaited) {
      if (request.peer_port == awaited->second) ++skipped;
      waiting.push_front(awaited->first);
      awaited.reset();
    }
    if (waiting.empty()) {
      faults.push_back(Fault::None);
      return Answer::with(410);  // ends the loop
    }
    auto hand_out = [&] {
      const std::string id = waiting.front();
      waiting.pop_front();
      awaited.emplace(id, request.peer_port);
      return Answer::json(200, {{"command", command(id, "apps")}});
    };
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
      // A command in an answer that comes after the poll's time-out: the program never reads it.
      fault = Fault::Late;
      answer = hand_out();
      answer.delay = kSoakPollTimeout + 1s;
    } else if (roll < 11) {
      fault = Fault::Malformed;
      answer = Answer::with(200, roll == 8 ? R"({"command":{"id":)" : R"({"command":{"id":7}})");
      unreadable += roll == 8 ? 0 : 1;
    } else if (roll < 13) {
      fault = Fault::Expired;
      answer = Answer::with(401);
    } else {
      answer = hand_out();
    }
    faults.push_back(fault);
    return answer;
  });
  service.on("POST /auth/refresh", [&](const RecordedRequest&) {
    std::lock_guard lock(mutex);
    token = "a" + std::to_string(++renewals);
    return Answer::json(200, {{"accessToken", token}});
  });
  service.on(kResults, [&](const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    const std::string id = body_of(request).value("commandId", "");
    const int roll = static_cast<int>(random() % 10);
    // The token ends while the command runs, once for a command: its result is refused.
    if (roll == 2 && token_ended_for != id) {
      token_ended_for = id;
      token = "ended";
    }
    if (request.headers.at("authorization") != "Bearer " + token) return Answer::with(401);
    // Taken; whatever else the answer is, it is ignored.
    ++answered[id];
    if (awaited && awaited->first == id) awaited.reset();
    return roll == 0 ? Answer::with(503) : roll == 1 ? Answer::dropped() : Answer::with(200);
  });

  ::testing::internal::CaptureStderr();
  start_polling(app);
  ASSERT_TRUE(eventually([this] { return !polling(); }, 600s));
  const std::string err = ::testing::internal::GetCapturedStderr();

  std::lock_guard lock(mutex);
  std::map<std::string, int> once;
  for (int i = 0; i < kCommands; ++i) once["c" + std::to_string(i)] = 1;
  EXPECT_EQ(answered, once);  // each command answered once, nothing else
  EXPECT_EQ(skipped, 0);
  EXPECT_EQ(stale_tokens, 0);
  EXPECT_FALSE(token_ended_for.empty());  // some result found its token ended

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
  // One line for each unreadable command, none for a body that is not JSON. Only the program's
  // own lines count: libraries such as the Secret Service's client may write theirs.
  std::istringstream lines(err);
  int own = 0;
  for (std::string line; std::getline(lines, line);) own += line.starts_with("[") ? 1 : 0;
  EXPECT_EQ(own, unreadable) << err;
}

}  // namespace
}  // namespace velto::device::testing
