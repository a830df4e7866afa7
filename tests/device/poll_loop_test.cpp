#include "device/poll_loop.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include "computer/approvals.hpp"
#include "computer/macos/pause.hpp"
#include "device/pairing.hpp"
#include "device_fixture.hpp"
#include "support/held_pipe.hpp"

namespace velto::device::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

constexpr const char* kPoll = "POST /devices/dev-1/poll";
constexpr const char* kResults = "POST /devices/dev-1/results";

class PollLoopTest : public DeviceTest {
 protected:
  PollLoopTest() {
    paired({"dev-1", "a1", "r1"});
    approvals().lock()->insert("notes");
  }

  computer::Locked<computer::ApprovalSet>& approvals() {
    return app.state<computer::ComputerState>().approvals;
  }

  // Answers the polls in order; the poll after them is answered 410, which ends the loop.
  void polls_answered(std::vector<Answer> answers) {
    for (auto& answer : answers) service.queue(kPoll, std::move(answer));
    service.queue(kPoll, Answer::with(410));
  }
  static Answer with_command(const Json& command) {
    return Answer::json(200, {{"command", command}});
  }

  // Runs the loop until it ends.
  void run_loop() {
    start_polling(app);
    ASSERT_TRUE(ended());
  }

  std::vector<Json> results() {
    std::vector<Json> bodies;
    for (const auto& request : service.requests(kResults)) bodies.push_back(body_of(request));
    return bodies;
  }
};

TEST_F(PollLoopTest, PollsWithItsTokenAndPostsEachResultBeforeTheNextPoll) {
  polls_answered(
      {with_command(command("c1", "apps")),
       Answer::json(200, {{"success", true}, {"data", {{"command", command("c2", "nope")}}}})});
  run_loop();

  EXPECT_THAT(
      results(),
      ElementsAre(Json{{"commandId", "c1"},
                       {"ok", true},
                       {"result", {{"accessibility", true}, {"apps", Json::array()}}}},
                  Json{{"commandId", "c2"}, {"ok", false}, {"error", "Unknown action \"nope\"."}}));
  const auto all = service.requests();
  std::vector<std::string> routes;
  for (const auto& request : all) routes.push_back(request.route);
  EXPECT_THAT(routes, ElementsAre(kPoll, kResults, kPoll, kResults, kPoll));
  for (const auto& request : all) {
    EXPECT_EQ(request.headers.at("authorization"), "Bearer a1");
    EXPECT_EQ(request.headers.at("user-agent"), "VeltoApp/desktop " VELTO_VERSION);
  }
  EXPECT_EQ(all[0].body, "");
  EXPECT_EQ(all[1].body,
            R"({"commandId":"c1","ok":true,"result":{"accessibility":true,"apps":[]}})");
}

TEST_F(PollLoopTest, AnswersWithoutACommandAreFollowedByTheNextPollAtOnceAndPostNothing) {
  // A pause as long as the test's patience: a poll that waited for it would never come.
  seam().pause = 60s;
  polls_answered({Answer::with(200, "{}"), Answer::json(200, {{"command", nullptr}}),
                  Answer::with(200, "not json"), Answer::with(200, "[1,2]"), Answer::with(200),
                  Answer::json(200, {{"success", true}, {"data", nullptr}})});
  run_loop();
  EXPECT_EQ(service.count(kPoll), 7u);
  EXPECT_EQ(service.count(kResults), 0u);
}

TEST_F(PollLoopTest, OtherStatusesAndNoAnswerPauseBeforeTheNextPoll) {
  seam().poll_timeout = 500ms;
  polls_answered({Answer::with(204), Answer::with(400), Answer::with(403), Answer::with(429),
                  Answer::with(503), Answer::with(302), Answer::dropped(), Answer::late(2s)});
  run_loop();

  const auto polls = service.requests(kPoll);
  ASSERT_EQ(polls.size(), 9u);
  for (std::size_t i = 1; i + 1 < polls.size(); ++i)
    EXPECT_GE(polls[i].received - polls[i - 1].answered, kPause) << i;
  // The poll that got no answer within its time-out is repeated after the pause, long before
  // the service would have answered it (the margin covers setting up the connection).
  EXPECT_GE(polls[8].received - polls[7].received, 400ms + kPause);
  EXPECT_TRUE(polls[7].answered == testing_support::ServiceClock::time_point() ||
              polls[8].received < polls[7].answered);
  EXPECT_EQ(service.count(kResults), 0u);
}

TEST_F(PollLoopTest, APollAnsweredWithoutEndOrMovedElsewhereFailsAndIsPausedFor) {
  // Time-outs longer than the test's patience: only the answer limit ends an endless answer.
  seam().poll_timeout = seam().renewal_timeout = seam().result_timeout = 60s;
  polls_answered({Answer::without_end(R"({"command":)"), moved_away(307), moved_away(308),
                  with_command(command("c1", "apps"))});
  service.queue(kResults, moved_away(308));
  run_loop();

  const auto polls = service.requests(kPoll);
  ASSERT_EQ(polls.size(), 5u);
  for (std::size_t i = 1; i < 4; ++i)
    EXPECT_GE(polls[i].received - polls[i - 1].answered, kPause) << i;
  // The command was run and its result posted once, to the service's own origin only.
  EXPECT_EQ(service.count(kResults), 1u);
  EXPECT_EQ(sent_elsewhere(), 0u);
}

TEST_F(PollLoopTest, TheLargestCommandAPollCanBringIsStillTaken) {
  // A file's whole content at its 1,000,000-byte limit, every byte a control character that
  // JSON writes as six: the longest answer a real command makes fits the poll's limit.
  const std::string content(1'000'000, '\x01');
  const std::string answer = util::to_json_text(
      {{"command", command("c1", "write_file", {{"path", "~/big.txt"}, {"content", content}})}});
  ASSERT_GT(answer.size(), 6'000'000u);
  polls_answered({Answer::with(200, answer)});
  run_loop();

  const auto posted = results();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0]["commandId"], "c1");
}

TEST_F(PollLoopTest, APollAnswerNestedTooDeepIsNoCommand) {
  seam().pause = 60s;  // a poll that waited for the pause would never come
  const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
  polls_answered(
      {Answer::with(200, R"({"command":)" + deep + "}"),
       Answer::with(
           200, R"({"command":{"id":"c1","action":"apps","expiresAt":1,"args":)" + deep + "}}")});
  ::testing::internal::CaptureStderr();
  run_loop();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(service.count(kPoll), 3u);
  EXPECT_EQ(service.count(kResults), 0u);
}

TEST_F(PollLoopTest, ACommandExpiredByOneMillisecondIsDroppedAndOneDueNowIsRun) {
  constexpr std::int64_t kNow = 1'800'000'000'000;
  seam().clock = [] { return kNow; };
  polls_answered({with_command(command("late", "apps", nullptr, kNow - 1)),
                  with_command(command("due", "apps", nullptr, kNow))});
  run_loop();
  const auto bodies = results();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["commandId"], "due");
}

TEST_F(PollLoopTest, AnUnreadableCommandWritesOneLineAndGetsNoAnswer) {
  polls_answered({with_command({{"id", "c1"}, {"action", "apps"}})});
  ::testing::internal::CaptureStderr();
  run_loop();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, StartsWith("[device] perintah gak kebaca: "));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(err.ends_with("\n"));
  EXPECT_EQ(service.count(kResults), 0u);
}

TEST(ResultBody, ObjectsAsTheyAreOtherValuesUnderValueCodesBeforeMessages) {
  using computer::ComputerError;
  const std::pair<computer::JsonResult, Json> cases[] = {
      {Json{{"a", 1}}, {{"commandId", "c"}, {"ok", true}, {"result", {{"a", 1}}}}},
      {Json::array({1, 2}), {{"commandId", "c"}, {"ok", true}, {"result", {{"value", {1, 2}}}}}},
      {Json("text"), {{"commandId", "c"}, {"ok", true}, {"result", {{"value", "text"}}}}},
      {Json(nullptr), {{"commandId", "c"}, {"ok", true}, {"result", {{"value", nullptr}}}}},
      {std::unexpected(ComputerError::coded("DENIED")),
       {{"commandId", "c"}, {"ok", false}, {"error", "DENIED"}}},
      {std::unexpected(ComputerError{"Take a snapshot first.", "SECURE_FIELD"}),
       {{"commandId", "c"}, {"ok", false}, {"error", "SECURE_FIELD"}}},
      {std::unexpected(ComputerError::message_only("No such app.")),
       {{"commandId", "c"}, {"ok", false}, {"error", "No such app."}}},
  };
  for (const auto& [outcome, body] : cases) EXPECT_EQ(result_body("c", outcome), body);
  EXPECT_EQ(result_body("c", Json::array()).dump(),
            R"({"commandId":"c","ok":true,"result":{"value":[]}})");
}

// A scene with one app whose snapshot would ask the user first.
void notes_scene() {
  const Json scene = {
      {"apps",
       {{{"name", "Notes"},
         {"pid", 501},
         {"active", true},
         {"windows",
          {{{"id", "w"},
            {"number", 5010},
            {"title", "Notes"},
            {"element", {{"attrs", {{"AXRole", "AXWindow"}, {"AXTitle", "Notes"}}}}}}}}}}}};
  ASSERT_TRUE(platform::sim::load_scene(scene));
}

TEST_F(PollLoopTest, WhilePausedEveryCommandIsRefusedWithoutRunning) {
  notes_scene();
  approvals().lock()->clear();  // a run would ask the user
  app.state<computer::ComputerState>().paused = true;
  polls_answered({with_command(command("c1", "snapshot", {{"app", "Notes"}})),
                  with_command(command("c2", "apps"))});
  run_loop();
  EXPECT_THAT(results(),
              ElementsAre(Json{{"commandId", "c1"}, {"ok", false}, {"error", "PAUSED"}},
                          Json{{"commandId", "c2"}, {"ok", false}, {"error", "PAUSED"}}));
  EXPECT_TRUE(fw->dialogs_shown().empty());
}

TEST_F(PollLoopTest, ACommandOnAPipeThatIsHeldOpenIsAnsweredAndTheNextCommandToo) {
  testing_support::EnvGuard home_guard("HOME");
  const std::filesystem::path home = dir.path() / "home";
  std::filesystem::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  // Held open at both ends and never written: a read of it would wait for as long as it is held.
  testing_support::HeldPipe pipe(home / "pipe.txt");
  approvals().lock()->insert("files in ~/pipe.txt");
  polls_answered({with_command(command("c1", "read_file", {{"path", "~/pipe.txt"}})),
                  with_command(command("c2", "apps"))});
  start_polling(app);
  EXPECT_TRUE(ended());
  EXPECT_THAT(results(),
              ElementsAre(Json{{"commandId", "c1"},
                               {"ok", false},
                               {"error", "That is a named pipe, not a regular file."}},
                          Json{{"commandId", "c2"},
                               {"ok", true},
                               {"result", {{"accessibility", true}, {"apps", Json::array()}}}}));
}

TEST_F(PollLoopTest, ATakeoverPausesComputerUseAndRefusesThenPausedAfterwards) {
  using namespace computer::takeover;
  const Instant now = Clock::now();
  Environment env = system_environment();
  env.now = [now] { return now; };
  env.seconds_since_last = [](platform::events::EventType) { return 0.5; };
  env.frontmost_pid = []() -> std::optional<pid_t> { return 4242; };
  const Environment previous = set_environment(env);
  // A burst is under way: its baseline lies two seconds back, the user clicked half a second ago.
  *BURST.lock() = Burst{now - 1s, now - 2s};

  polls_answered({with_command(command("c1", "apps")), with_command(command("c2", "apps"))});
  run_loop();
  set_environment(previous);
  EXPECT_THAT(results(),
              ElementsAre(Json{{"commandId", "c1"}, {"ok", false}, {"error", "USER_TOOK_OVER"}},
                          Json{{"commandId", "c2"}, {"ok", false}, {"error", "PAUSED"}}));
  EXPECT_TRUE(app.state<computer::ComputerState>().paused.load());
  EXPECT_EQ((*BURST.lock())->baseline, now - 2s);  // a refusal leaves the baseline
}

TEST_F(PollLoopTest, TheTrayIsBusyWhileACommandRunsAndRestsBeforeTheNextPoll) {
  const auto tray = with_tray();
  ASSERT_TRUE(tray);
  notes_scene();
  approvals().lock()->clear();  // the run asks the user, while the tray shows the command
  std::mutex seen_mutex;
  std::vector<std::optional<std::string>> during_run, at_next_poll;
  fw->set_dialog_answerer([&](const platform::MessageDialog&) -> platform::DialogAnswer {
    std::lock_guard lock(seen_mutex);
    during_run.push_back(tray->title());
    return "Allow for now";
  });
  service.queue(kPoll, with_command(command("c1", "snapshot", {{"app", "Notes"}})));
  service.on(kPoll, [&](const RecordedRequest&) {
    std::lock_guard lock(seen_mutex);
    at_next_poll.push_back(tray->title());
    return Answer::with(410);
  });
  run_loop();

  std::lock_guard lock(seen_mutex);
  EXPECT_EQ(during_run, (std::vector<std::optional<std::string>>{"\u25CF AI working"}));
  EXPECT_EQ(at_next_poll, (std::vector<std::optional<std::string>>{std::nullopt}));
  ASSERT_EQ(results().size(), 1u);
  EXPECT_EQ(results()[0]["commandId"], "c1");
}

TEST_F(PollLoopTest, TheBaselineMovesAfterEachRunSoTheProgramsOwnInputIsNoTakeover) {
  using namespace computer::takeover;
  notes_scene();
  // Time as the detector reads it, in whole seconds from `start`. The first command's run takes
  // ten seconds (its activation pause), and its own key press lands in the middle of it.
  const Instant start = Clock::now();
  std::atomic<int> elapsed = 0;
  std::atomic<int> key_down_at = -1000;
  Environment env = system_environment();
  env.now = [start, &elapsed] { return start + std::chrono::seconds(elapsed.load()); };
  env.seconds_since_last = [&](platform::events::EventType type) {
    if (type != platform::events::EventType::KeyDown) return HUGE_VAL;
    return static_cast<double>(elapsed.load() - key_down_at.load());
  };
  env.frontmost_pid = []() -> std::optional<pid_t> { return 4242; };
  struct Restore {
    Environment previous;
    ~Restore() {
      set_environment(std::move(previous));
      computer::macos::set_pause_observer({});
    }
  } restore{set_environment(env)};
  computer::macos::set_pause_observer([&](int) {
    key_down_at = elapsed + 5;
    elapsed += 10;
  });

  polls_answered({with_command(command("c1", "key", {{"app", "Notes"}, {"keys", "a"}})),
                  with_command(command("c2", "apps"))});
  run_loop();
  const auto bodies = results();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0]["ok"], true) << bodies[0];
  EXPECT_EQ(bodies[1]["ok"], true) << bodies[1];
  EXPECT_FALSE(app.state<computer::ComputerState>().paused.load());
  EXPECT_EQ((*BURST.lock())->baseline, start + 10s);
}

TEST_F(PollLoopTest, A401RenewsTheTokenKeepingTheOldRefreshTokenWhenNoneComesBack) {
  polls_answered({Answer::with(401), Answer::with(401)});
  service.queue("POST /auth/refresh", Answer::json(200, {{"accessToken", "a2"}}));
  service.queue("POST /auth/refresh",
                Answer::json(200, {{"success", false},
                                   {"data", {{"accessToken", "a3"}, {"refreshToken", "r3"}}}}));
  run_loop();

  const auto renewals = service.requests("POST /auth/refresh");
  ASSERT_EQ(renewals.size(), 2u);
  EXPECT_EQ(renewals[0].body, R"({"refreshToken":"r1"})");
  EXPECT_FALSE(renewals[0].headers.contains("authorization"));
  EXPECT_EQ(renewals[1].body, R"({"refreshToken":"r1"})");
  const auto polls = service.requests(kPoll);
  ASSERT_EQ(polls.size(), 3u);
  EXPECT_EQ(polls[1].headers.at("authorization"), "Bearer a2");
  EXPECT_EQ(polls[2].headers.at("authorization"), "Bearer a3");
  EXPECT_TRUE(fw->dialogs_shown().empty());
}

TEST_F(PollLoopTest, AFirstRenewalComesAtOnceAndIsStoredWithTheSameDevice) {
  seam().pause = 60s;  // a renewal that waited for the pause would never come
  service.queue(kPoll, Answer::with(401));
  service.queue("POST /auth/refresh", Answer::json(200, {{"accessToken", "a2"}}));
  service.on(kPoll, [&](const RecordedRequest&) {
    service.pause(100ms);
    return Answer::with(200, "{}");
  });
  start_polling(app);
  ASSERT_TRUE(service.wait_for_count(kPoll, 2));
  EXPECT_EQ(current(app), (Pairing{"dev-1", "a2", "r1"}));
  EXPECT_EQ(item(kAccessTokenAccount), "a2");
  EXPECT_EQ(item(kRefreshTokenAccount), "r1");
}

TEST_F(PollLoopTest, AFailedRenewalUnpairsWithADialogAndKeepsTheApprovals) {
  // Time-outs longer than the test's patience: only the answer limit ends an endless answer.
  seam().poll_timeout = seam().renewal_timeout = seam().result_timeout = 60s;
  const Answer refusals[] = {
      Answer::with(400),
      Answer::with(200, "no json"),
      Answer::json(200, {{"refreshToken", "r2"}}),
      Answer::dropped(),
      Answer::with(200, deep_tokens()),
      Answer::without_end(R"({"accessToken":"a2","x":")"),
      moved_away(307),
      moved_away(308),
  };
  for (const Answer& refusal : refusals) {
    paired({"dev-1", "a1", "r1"});
    const std::size_t dialogs = fw->dialogs_shown().size();
    service.queue(kPoll, Answer::with(401));
    service.queue("POST /auth/refresh", refusal);
    run_loop();
    EXPECT_FALSE(is_paired(app));
    EXPECT_FALSE(std::filesystem::exists(pairing_path()));
    EXPECT_EQ(item(kRefreshTokenAccount), std::nullopt);
    EXPECT_EQ(*approvals().lock(), computer::ApprovalSet{"notes"});
    const auto shown = dialogs_when(dialogs + 1);
    EXPECT_EQ(shown.back().title, "Computer disconnected");
    EXPECT_EQ(shown.back().message,
              "Your session expired. Choose Connect this computer from the menu bar icon to "
              "reconnect.");
  }
  // The refresh token went nowhere but to the service's own origin.
  EXPECT_EQ(sent_elsewhere(), 0u);
}

TEST_F(PollLoopTest, AServiceThatRefusesEveryTokenGetsAtMostOneRenewalPerPause) {
  service.on(kPoll, [](const RecordedRequest&) { return Answer::with(401); });
  std::atomic<int> renewed = 0;
  service.on("POST /auth/refresh", [&renewed](const RecordedRequest&) {
    const int n = ++renewed;
    return n < 4 ? Answer::json(200, {{"accessToken", "a" + std::to_string(n + 1)}})
                 : Answer::with(400);
  });
  run_loop();

  const auto renewals = service.requests("POST /auth/refresh");
  ASSERT_EQ(renewals.size(), 4u);
  for (std::size_t i = 1; i < renewals.size(); ++i)
    EXPECT_GE(renewals[i].received - renewals[i - 1].answered, kPause) << i;
  // Each new token was tried once before the next renewal.
  const auto polls = service.requests(kPoll);
  ASSERT_EQ(polls.size(), 4u);
  EXPECT_EQ(polls[3].headers.at("authorization"), "Bearer a4");
  // The fourth renewal's refusal ends the loop as any failed renewal does.
  EXPECT_FALSE(is_paired(app));
  EXPECT_EQ(*approvals().lock(), computer::ApprovalSet{"notes"});
  EXPECT_EQ(dialogs_when(1).back().title, "Computer disconnected");
}

// A result refused with 401: the service ends the access token while "Allow computer use?"
// waits for the user, as after a long absence from the approval.
struct ResultRefusal {
  // What the user does while the approval waits, besides allowing it.
  enum class Meanwhile { Nothing, Disconnects, PairsAgain };

  const char* name;
  bool token_ends;                       // while the dialog waits
  int renewal;                           // the renewal's status; 200 brings the token "a2"
  bool takes_renewed;                    // whether the service takes "a2"
  int result_status;                     // the answer to a result whose token the service takes
  std::vector<std::string> posted_with;  // the authorization of each result posted, in order
  std::string next_poll_with;            // empty when the loop ends instead
  bool told_disconnected = false;        // "Computer disconnected" is shown
  Meanwhile meanwhile = Meanwhile::Nothing;

  friend void PrintTo(const ResultRefusal& refusal, std::ostream* out) { *out << refusal.name; }
};

class ResultRefusedTest : public PollLoopTest,
                          public ::testing::WithParamInterface<ResultRefusal> {};

TEST_P(ResultRefusedTest, IsPostedOnceMoreAfterARenewalOfThePairingItCameWith) {
  using Meanwhile = ResultRefusal::Meanwhile;
  const ResultRefusal& refusal = GetParam();
  notes_scene();
  approvals().lock()->clear();
  std::mutex mutex;
  std::string taken = "a1";  // the access token the service takes
  fw->set_dialog_answerer([&](const platform::MessageDialog&) -> platform::DialogAnswer {
    {
      std::lock_guard lock(mutex);
      if (refusal.token_ends) taken.clear();
    }
    if (refusal.meanwhile == Meanwhile::Disconnects) disconnect(app);
    // Paired again from the tray: the same device with tokens of its own.
    if (refusal.meanwhile == Meanwhile::PairsAgain) save(app, Pairing{"dev-1", "b1", "rb1"});
    return "Allow for now";
  });
  service.on(kResults, [&](const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    const bool takes = request.headers.at("authorization") == "Bearer " + taken;
    return Answer::with(takes ? refusal.result_status : 401);
  });
  service.on("POST /auth/refresh", [&](const RecordedRequest&) {
    std::lock_guard lock(mutex);
    if (refusal.renewal != 200) return Answer::with(refusal.renewal);
    if (refusal.takes_renewed) taken = "a2";
    return Answer::json(200, {{"accessToken", "a2"}});
  });
  polls_answered({with_command(command("c1", "snapshot", {{"app", "Notes"}}))});
  run_loop();

  const auto posted = service.requests(kResults);
  std::vector<std::string> posted_with;
  for (const auto& request : posted) {
    posted_with.push_back(request.headers.at("authorization"));
    EXPECT_EQ(request.body, posted[0].body);
  }
  EXPECT_EQ(posted_with, refusal.posted_with);
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(body_of(posted[0])["commandId"], "c1");
  // Only the pairing that the command came with is renewed for its result.
  const bool renews = refusal.meanwhile == Meanwhile::Nothing && refusal.token_ends;
  EXPECT_EQ(service.count("POST /auth/refresh"), renews ? 1u : 0u);

  const auto polls = service.requests(kPoll);
  const auto shown = dialogs_when(1);
  EXPECT_EQ(shown.front().title, "Allow computer use?");
  if (refusal.next_poll_with.empty()) {
    EXPECT_EQ(polls.size(), 1u);
    EXPECT_FALSE(is_paired(app));
    EXPECT_FALSE(std::filesystem::exists(pairing_path()));
  } else {
    ASSERT_EQ(polls.size(), 2u);
    EXPECT_EQ(polls[1].headers.at("authorization"), refusal.next_poll_with);
  }
  if (refusal.told_disconnected) {
    EXPECT_EQ(dialogs_when(2).back().title, "Computer disconnected");
  } else if (refusal.next_poll_with.empty()) {
    // The approval alone, also a moment after the loop ended, when a dialog it asked for shows.
    EXPECT_FALSE(eventually([&] { return fw->dialogs_shown().size() > 1; }, 1s));
  } else {
    EXPECT_EQ(shown.size(), 1u);  // the approval alone
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultRefusedTest,
    ::testing::Values(
        ResultRefusal{"Renewed", true, 200, true, 200, {"Bearer a1", "Bearer a2"}, "Bearer a2"},
        ResultRefusal{
            "RefusedAgain", true, 200, false, 200, {"Bearer a1", "Bearer a2"}, "Bearer a2"},
        ResultRefusal{"RenewalRefused", true, 400, true, 200, {"Bearer a1"}, "", true},
        ResultRefusal{"ServerError", false, 200, true, 500, {"Bearer a1"}, "Bearer a1"},
        ResultRefusal{"Taken", false, 200, true, 200, {"Bearer a1"}, "Bearer a1"},
        // The user's own disconnect is no expired session: the result is dropped, unasked.
        ResultRefusal{"Disconnected",
                      true,
                      200,
                      true,
                      200,
                      {"Bearer a1"},
                      "",
                      false,
                      ResultRefusal::Meanwhile::Disconnects},
        ResultRefusal{"PairedAgain",
                      true,
                      200,
                      true,
                      200,
                      {"Bearer b1"},
                      "Bearer b1",
                      false,
                      ResultRefusal::Meanwhile::PairsAgain}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PollLoopTest, ARenewalForARefusedResultCountsForTheNextRenewalsPause) {
  polls_answered({with_command(command("c1", "apps")), Answer::with(401)});
  service.queue(kResults, Answer::with(401));
  service.queue("POST /auth/refresh", Answer::json(200, {{"accessToken", "a2"}}));
  service.queue("POST /auth/refresh", Answer::json(200, {{"accessToken", "a3"}}));
  run_loop();

  const auto renewals = service.requests("POST /auth/refresh");
  ASSERT_EQ(renewals.size(), 2u);
  EXPECT_GE(renewals[1].received - renewals[0].answered, kPause);
  const auto polls = service.requests(kPoll);
  ASSERT_EQ(polls.size(), 3u);
  EXPECT_EQ(polls[2].headers.at("authorization"), "Bearer a3");
}

TEST_F(PollLoopTest, AnUnknownDeviceUnpairsAndForgetsTheApprovalsWithoutADialog) {
  for (const int status : {404, 410}) {
    paired({"dev-1", "a1", "r1"});
    approvals().lock()->insert("notes");
    app.state<computer::ComputerState>().temporary_approvals.lock()->insert("finder");
    service.queue(kPoll, Answer::with(status));
    run_loop();
    EXPECT_FALSE(is_paired(app));
    EXPECT_FALSE(std::filesystem::exists(pairing_path()));
    EXPECT_TRUE(approvals().lock()->empty());
    EXPECT_TRUE(app.state<computer::ComputerState>().temporary_approvals.lock()->empty());
  }
  EXPECT_TRUE(fw->dialogs_shown().empty());
  EXPECT_EQ(service.count("POST /auth/refresh"), 0u);
}

TEST_F(PollLoopTest, DisconnectingDuringAPollEndsTheLoopAndA401ThenMeansDisconnected) {
  service.queue(kPoll, Answer::late(500ms, 401));
  start_polling(app);
  ASSERT_TRUE(service.wait_for_count(kPoll, 1));  // the poll waits at the service
  disconnect(app);
  ASSERT_TRUE(ended());
  EXPECT_EQ(service.count(kPoll), 1u);
  EXPECT_EQ(service.count("POST /auth/refresh"), 0u);
  EXPECT_EQ(dialogs_when(1).back().title, "Computer disconnected");
}

TEST_F(PollLoopTest, ACommandPendingAtADisconnectIsStillAnsweredWithThePollTimeCredentials) {
  Answer late_command = with_command(command("c1", "apps"));
  late_command.delay = 500ms;
  service.queue(kPoll, late_command);
  start_polling(app);
  ASSERT_TRUE(service.wait_for_count(kPoll, 1));
  disconnect(app);
  ASSERT_TRUE(ended());
  const auto posted = service.requests(kResults);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].headers.at("authorization"), "Bearer a1");
  EXPECT_EQ(service.count(kPoll), 1u);
}

TEST_F(PollLoopTest, AStoredDeviceIdStaysOneSegmentOfThePath) {
  const std::pair<std::string, std::string> cases[] = {
      {"../../auth/refresh?x=1#y", "/api/v1/devices/..%2F..%2Fauth%2Frefresh%3Fx%3D1%23y/poll"},
      {"..", "/api/v1/devices/%2E%2E/poll"},
      {"Dev 1", "/api/v1/devices/Dev%201/poll"},
      {"0f5e2c1a-9b1d-4e0a-8c3f-2d7e6a1b4c5d",
       "/api/v1/devices/0f5e2c1a-9b1d-4e0a-8c3f-2d7e6a1b4c5d/poll"},
  };
  service.otherwise([](const RecordedRequest&) { return Answer::with(404); });
  for (const auto& [id, path] : cases) {
    paired({id, "a1", "r1"});
    run_loop();
    EXPECT_EQ(service.requests().back().target, path) << id;
  }
}

TEST_F(PollLoopTest, StartingTwiceWhileTheTaskRunsLeavesOneTask) {
  polls_answered({Answer::late(300ms, 200), Answer::late(300ms, 200)});
  start_polling(app);
  start_polling(app);
  ASSERT_TRUE(service.wait_for_count(kPoll, 1));
  start_polling(app);
  ASSERT_TRUE(ended());
  const auto polls = service.requests(kPoll);
  ASSERT_EQ(polls.size(), 3u);
  for (std::size_t i = 1; i < polls.size(); ++i)
    EXPECT_GE(polls[i].received, polls[i - 1].answered);

  // After the end a new pairing starts a new task.
  paired({"dev-1", "a1", "r1"});
  service.queue(kPoll, Answer::with(404));
  run_loop();
  EXPECT_EQ(service.count(kPoll), 4u);
}

}  // namespace
}  // namespace velto::device::testing
