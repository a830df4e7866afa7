#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "computer/decorate.hpp"
#include "computer/dispatcher.hpp"
#include "computer/state.hpp"
#include "desktop_test_support.hpp"
#include "headless/headless_framework.hpp"
#include "platform/ax.hpp"
#include "platform/clock.hpp"
#include "platform/opener.hpp"
#include "support/env_guard.hpp"
#include "support/eventually.hpp"
#include "support/file_text.hpp"
#include "support/headless_loop.hpp"
#include "support/held_pipe.hpp"
#include "support/temp_dir.hpp"

namespace velto::computer {
namespace {

using testing::form_scene;
using testing::json;
namespace sim = platform::sim;

// computer::run on a running headless application whose dialogs answer `answer`.
class Dispatcher : public testing::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    framework_->set_data_dir(data_dir_.path());
    framework_->set_dialog_answerer(
        [this](const platform::MessageDialog&) -> platform::DialogAnswer {
          std::lock_guard lock(answer_mutex_);
          return answer_;
        });
    app_.manage(std::make_shared<ComputerState>());
    loop_.emplace(framework_);
    load(form_scene());
  }
  void TearDown() override {
    loop_.reset();
    DesktopTest::TearDown();
  }

  JsonResult send(std::string action, json args = json::object()) {
    return run(app_, Command{"c1", std::move(action), std::move(args), "", 0});
  }
  void answer(std::string label) {
    std::lock_guard lock(answer_mutex_);
    answer_ = std::move(label);
  }
  std::size_t dialogs() const { return framework_->dialogs_shown().size(); }

  std::shared_ptr<platform::headless::HeadlessFramework> framework_ =
      std::make_shared<platform::headless::HeadlessFramework>();
  AppHandle app_{framework_};

 private:
  testing_support::TempDir data_dir_{"velto-dispatch"};
  std::optional<testing_support::HeadlessLoop> loop_;
  std::mutex answer_mutex_;
  std::string answer_ = "Allow for now";
};

ComputerError message(const char* text) {
  return ComputerError::message_only(text);
}

TEST_F(Dispatcher, UnknownNamesAreAnsweredAtOnce) {
  for (const char* name : {"Apps", "SNAPSHOT", "Click", "", "keys", "type "}) {
    EXPECT_EQ(send(name).error(),
              message(("Unknown action \"" + std::string(name) + "\".").c_str()));
  }
  EXPECT_EQ(dialogs(), 0u);
  EXPECT_TRUE(sim::event_log().empty());
}

TEST_F(Dispatcher, ArgumentsThatAreNotAnObjectAreNoArguments) {
  for (json args : {json(nullptr), json::array({"keys", "a"}), json(5)}) {
    EXPECT_EQ(send("key", args).error(), message("keys is required."));
  }
  EXPECT_EQ(dialogs(), 0u);
  auto taken = send("snapshot", nullptr);  // the front app
  ASSERT_TRUE(taken) << taken.error().message;
  EXPECT_EQ((*taken)["app"], "Notes");
  EXPECT_EQ(dialogs(), 1u);
}

TEST_F(Dispatcher, ChecksBeforeTheApproval) {
  EXPECT_EQ(send("click", {{"ref", 1}}).error(), message("Take a user_computer_snapshot first."));
  EXPECT_EQ(send("type", {{"ref", 1}, {"text", "x"}}).error(),
            message("No app to type into. Open one or take a user_computer_snapshot first."));
  load(json::object());
  EXPECT_EQ(send("snapshot").error(), message("No app is in front."));
  EXPECT_EQ(send("key", {{"keys", "a"}}).error(), message("No app is in front."));
  EXPECT_EQ(send("type", {{"text", "x"}}).error(),
            message("No app to type into. Open one or take a user_computer_snapshot first."));
  EXPECT_EQ(dialogs(), 0u);
  auto listed = send("apps");
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, (json{{"accessibility", true}, {"apps", json::array()}}));
}

TEST_F(Dispatcher, ClickTakesTheRefAfterTheApproval) {
  ASSERT_TRUE(send("snapshot", {{"app", "notes"}}));
  for (json ref : {json("3"), json(nullptr)}) {
    auto refused = send("click", {{"ref", ref}});
    EXPECT_EQ(refused.error(), message("ref is required.")) << ref;  // no "after" on a failure
  }
  EXPECT_EQ(dialogs(), 1u);  // "Allow for now" holds for the app
  sim::clear_event_log();

  auto clicked = send("click", {{"ref", 3.0}});
  ASSERT_TRUE(clicked) << clicked.error().message;
  EXPECT_EQ((*clicked)["clicked"], 3);
  EXPECT_EQ((*clicked)["after"]["front"], "Notes");
  ASSERT_EQ(events({"action"}).size(), 1u);
  EXPECT_EQ(events({"action"})[0]["element"], "save");
  EXPECT_TRUE(events({"activate"}).empty());  // click does not bring the app forward

  auto menu = send("click", {{"ref", 4}, {"button", "right"}});
  ASSERT_TRUE(menu);
  EXPECT_EQ((*menu)["button"], "right");
  EXPECT_EQ(events({"action"}).back()["action"], "AXShowMenu");
}

TEST_F(Dispatcher, TypeAndKeyGoToTheActivatedApp) {
  ASSERT_TRUE(send("snapshot", {{"app", "Notes"}}));
  // With a ref the snapshot's app is approved and activated, whatever `app` names.
  auto typed = send("type", {{"ref", 1}, {"app", "Calc"}, {"text", "Ada"}, {"submit", true}});
  ASSERT_TRUE(typed) << typed.error().message;
  EXPECT_EQ((*typed)["typed"], 3);
  EXPECT_EQ((*typed)["submitted"], true);
  EXPECT_EQ((*typed)["after"]["focused"]["role"], "AXTextField");
  EXPECT_EQ(sim::attribute("name", "AXValue"), "Ada");
  EXPECT_EQ(dialogs(), 1u);  // the snapshot's approval of Notes holds
  ASSERT_EQ(events({"activate"}).size(), 1u);
  EXPECT_EQ(events({"activate"})[0]["app"], "Notes");

  // Without `text` an empty text is typed.
  auto empty = send("type", {{"ref", 1}});
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_EQ((*empty)["typed"], 0);
  EXPECT_EQ((*empty)["submitted"], false);
  EXPECT_EQ(sim::attribute("name", "AXValue"), "Ada");

  EXPECT_EQ(send("type", {{"ref", 2}, {"text", "pw"}}).error(),
            ComputerError::coded("SECURE_FIELD"));
  ASSERT_TRUE(send("click", {{"ref", 2}}));  // a synthesized click focuses the password field
  EXPECT_EQ(sim::focused_element(), "password");
  EXPECT_EQ(send("key", {{"keys", "enter"}}).error(), ComputerError::coded("SECURE_FIELD"));

  auto pressed = send("key", {{"keys", "cmd+a"}, {"app", "Notes"}});
  ASSERT_TRUE(pressed) << pressed.error().message;
  EXPECT_EQ((*pressed)["pressed"], "cmd+a");
  EXPECT_TRUE((*pressed)["after"].is_object());
  EXPECT_EQ(pauses(), (std::vector<int>(5, 350)));
}

TEST_F(Dispatcher, RefusedApprovalsLeaveTheAppWhereItWas) {
  answer("Deny");
  EXPECT_EQ(send("type", {{"app", "Notes"}, {"text", "x"}}).error(),
            ComputerError::coded("DENIED"));
  EXPECT_EQ(send("key", {{"app", "Notes"}, {"keys", "a"}}).error(), ComputerError::coded("DENIED"));
  EXPECT_EQ(send("snapshot", {{"app", "Notes"}}).error(), ComputerError::coded("DENIED"));
  EXPECT_EQ(dialogs(), 3u);
  EXPECT_TRUE(sim::event_log().empty());
  EXPECT_TRUE(app_.state<ComputerState>().snapshot.lock()->app.empty());

  // An app that cannot be activated ends the command with the activation's error.
  answer("Allow for now");
  EXPECT_EQ(send("key", {{"app", "Calc"}, {"keys", "a"}}).error(),
            message("App \"Calc\" is not running."));
  EXPECT_EQ(send("type", {{"app", "Calc"}, {"text", "x"}}).error(),
            message("App \"Calc\" is not running."));
  EXPECT_TRUE(events({"text", "key_down"}).empty());
}

TEST_F(Dispatcher, FilesThatCouldKeepACommandWaitingAreRefusedWhateverHoldsThemOpen) {
  testing_support::EnvGuard home_guard("HOME");
  const testing_support::TempDir home("velto-home");
  ::setenv("HOME", home.path().c_str(), 1);
  // A pipe held open at both ends and never read or written.
  testing_support::HeldPipe pipe(home.path() / "pipe.txt");
  // A socket that a server listens on.
  const platform::UniqueFd server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (home.path() / "socket.txt").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(server.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(server.get(), 1), 0);
  // A device without end, as /dev/zero, where this test may make one.
  const bool device =
      ::mknod((home.path() / "zero.txt").c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0;

  struct Case {
    const char* name;
    const char* kind;
  } cases[] = {
      {"pipe.txt", "a named pipe"}, {"socket.txt", "a socket"}, {"zero.txt", "a character device"}};
  // More than a pipe holds, so that a write into one that is never read would wait.
  const std::string content(200'000, 'x');
  const auto refusal = [](const JsonResult& result) {
    return result ? "answered " + result->dump() : result.error().message;
  };
  for (const Case& c : cases) {
    if (c.name == std::string_view("zero.txt") && !device) continue;
    const std::string path = std::string("~/") + c.name;
    const std::string expected = std::string("That is ") + c.kind + ", not a regular file.";
    EXPECT_EQ(refusal(pipe.without_waiting([&] {
                return send("read_file", {{"path", path}});
              })),
              expected);
    for (const char* mode : {"overwrite", "append"}) {
      EXPECT_EQ(refusal(pipe.without_waiting([&] {
                  return send("write_file", {{"path", path}, {"content", content}, {"mode", mode}});
                })),
                expected)
          << mode;
    }
  }
}

TEST_F(Dispatcher, QuotedValuesAreTheValuesSentShortened) {
  testing_support::EnvGuard home_guard("HOME");
  const testing_support::TempDir home("velto-home");
  ::setenv("HOME", home.path().c_str(), 1);
  ASSERT_TRUE(send("snapshot", {{"app", "Notes"}}));
  *app_.state<ComputerState>().last_shot.lock() = LastShot{"Notes", 0, 0, 1, 1280, 800};
  sim::clear_event_log();

  // Cut after 40 characters, not bytes: a name of 500 two-byte letters.
  const auto letters = [](std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += "\u00e9";
    return out;
  };
  const std::string long_name = letters(500);
  const std::string shown = letters(40) + "\u2026";
  // A deep path: the message keeps its first 160 characters.
  std::string deep = "~";
  for (int i = 0; i < 40; ++i) deep += "/folder" + std::to_string(i);
  const std::string deep_shown =
      (std::filesystem::canonical(home.path()).string() + deep.substr(1)).substr(0, 160) + "\u2026";
  const std::string not_a_ref = "ref must be a whole number from 1 to 4294967295.";
  struct Case {
    const char* action;
    json args;
    std::string error;
  } cases[] = {
      {"click_at",
       {{"x", 1e308}, {"y", 1e308}},
       "(1e+308, 1e+308) is outside the last screenshot (1280x800)."},
      {"click_at",
       {{"x", -1e-300}, {"y", 3}},
       "(-1e-300, 3) is outside the last screenshot (1280x800)."},
      {"click", {{"ref", json::parse("18446744073709551617")}}, not_a_ref},
      {"click", {{"ref", 1e10}}, not_a_ref},
      {"click", {{"ref", -1}}, not_a_ref},
      {"click", {{"ref", 0}}, not_a_ref},
      {"click", {{"ref", 1.5}}, not_a_ref},
      // Without a valid ref, type would go to the app in front.
      {"type", {{"ref", -1}, {"text", "x"}}, not_a_ref},
      {"type", {{"ref", 0.5}, {"text", "x"}}, not_a_ref},
      {"key", {{"app", long_name}, {"keys", "a"}}, "App \"" + shown + "\" is not running."},
      {"snapshot",
       {{"app", long_name}},
       "App \"" + shown + "\" is not running. Open it with user_computer_open first."},
      {"screenshot",
       {{"app", long_name}},
       "No visible window for \"" + shown + "\". Open it first."},
      {"key", {{"app", "Notes"}, {"keys", "cmd+" + long_name}}, "Unknown key \"" + shown + "\"."},
      {"scroll",
       {{"app", "Notes"}, {"direction", long_name}},
       "direction must be up, down, left or right (got \"" + shown + "\")."},
      {"write_file",
       {{"path", "~/a.txt"}, {"content", "x"}, {"mode", long_name}},
       "mode must be create, overwrite or append (got \"" + shown + "\")."},
      {"run_script",
       {{"language", long_name}, {"script", "beep"}},
       "Script language \"" + shown + "\" is not available on this computer. Use applescript."},
      {"read_file", {{"path", deep}}, "Not found: " + deep_shown},
      {long_name.c_str(), json::object(), "Unknown action \"" + shown + "\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action).substr(0, 20) + " " + c.args.dump().substr(0, 80));
    const JsonResult answered = send(c.action, c.args);
    EXPECT_EQ(answered ? "answered " + answered->dump() : answered.error().message, c.error);
  }
  EXPECT_TRUE(events({"action", "press", "mouse_down", "text", "key_down", "scroll"}).empty());
}

// The platform clock while a test runs: each sleep is recorded and, instead of waiting, runs
// `during` (what changes on the desktop while the program waits).
class RecordingClock {
 public:
  explicit RecordingClock(std::function<void()> during) : during_(std::move(during)) {
    platform::clock::Source source = platform::clock::system_source();
    source.sleep_for = [this](platform::clock::Duration length) {
      {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(length).count());
      }
      during_();
    };
    previous_ = platform::clock::set_source(std::move(source));
  }
  ~RecordingClock() { platform::clock::set_source(std::move(previous_)); }
  RecordingClock(const RecordingClock&) = delete;
  RecordingClock& operator=(const RecordingClock&) = delete;

  std::vector<std::int64_t> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  std::function<void()> during_;
  mutable std::mutex mutex_;
  std::vector<std::int64_t> sleeps_;
  platform::clock::Source previous_;
};

TEST_F(Dispatcher, DecorationsWaitForTheAppToSettleAfterASuccessOnly) {
  // The app settles by moving the focus to the name field: the state after must show it.
  RecordingClock clock([] {
    (void)platform::ax::set_attribute_value(sim::element("name"), "AXFocused",
                                            platform::ax::Value{true});
  });
  const JsonResult failed = std::unexpected(message("ref is required."));
  EXPECT_EQ(with_state_after(app_, failed), failed);
  EXPECT_EQ(with_screenshot_after(app_, "Notes", failed), failed);
  EXPECT_TRUE(clock.sleeps().empty());  // a failure comes back at once

  auto decorated = with_state_after(app_, json{{"after", 1}, {"x", 2}});
  ASSERT_TRUE(decorated);
  EXPECT_EQ((*decorated)["x"], 2);
  EXPECT_EQ((*decorated)["after"]["front"], "Notes");
  EXPECT_EQ((*decorated)["after"]["focused"]["label"], "Name");
  EXPECT_EQ(clock.sleeps(), (std::vector<std::int64_t>{300}));
  EXPECT_EQ(with_state_after(app_, json("text")), JsonResult(json("text")));

  auto shot = with_screenshot_after(app_, "Notes", json{{"x", 1}});
  ASSERT_TRUE(shot);
  EXPECT_TRUE((*shot)["image"].is_object());
  EXPECT_EQ(clock.sleeps(), (std::vector<std::int64_t>{300, 300, 400}));
}

// `open` with a stand-in for the system's opener (VELTO_OPENER) that runs the given shell code.
class DispatcherOpen : public Dispatcher {
 protected:
  void SetUp() override {
    Dispatcher::SetUp();
    setenv("VELTO_OPENER", (dir_.path() / "open").c_str(), 1);
  }
  void opener(const std::string& code) {
    const auto script = dir_.path() / "open";
    std::ofstream(script) << "#!/bin/sh\n" << code << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  std::filesystem::path file(const char* name) const { return dir_.path() / name; }

 private:
  testing_support::EnvGuard opener_guard_{"VELTO_OPENER"};
  testing_support::TempDir dir_{"velto-open"};
};

TEST_F(DispatcherOpen, EachApprovalDialogSaysWhatItAllows) {
  testing_support::EnvGuard home_guard("HOME");
  const testing_support::TempDir home("velto-home");
  ::setenv("HOME", home.path().c_str(), 1);
  opener("exit 0");
  answer("Always allow");
  const std::string pause =
      "You can pause anytime from the Velto AI menu bar icon or with Cmd+Shift+Esc.";
  struct Case {
    const char* action;
    json args;
    std::string message;
    std::string key;
  } cases[] = {
      {"snapshot",
       {{"app", "Notes"}},
       "Velto AI wants to use Notes on this computer.\n\nIt will be able to read that app's window "
       "and click and type in it. " +
           pause,
       "notes"},
      {"open",
       {{"target", "Calendar"}},
       "Velto AI wants to use Calendar on this computer.\n\nIt will be able to read that app's "
       "window and click and type in it. " +
           pause,
       "calendar"},
      {"open",
       {{"target", "https://example.com/"}},
       "Velto AI wants to open web pages in your web browser.\n\n" + pause,
       "your web browser"},
      {"open",
       {{"target", "~/Documents/a.txt"}},
       "Velto AI wants to open files and folders on this computer.\n\n" + pause,
       "files on this computer"},
      {"read_file",
       {{"path", "~/Documents/Work/a.txt"}},
       "Velto AI wants to read files in ~/Documents.\n\n" + pause,
       "files in ~/documents"},
      {"write_file",
       {{"path", "~/Documents/b.md"}, {"content", "x"}},
       "Velto AI wants to change files in ~/Documents.\n\n" + pause,
       "change files in ~/documents"},
  };
  ApprovalSet keys;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.args.dump());
    const std::size_t before = dialogs();
    (void)send(c.action, c.args);
    ASSERT_EQ(dialogs(), before + 1);
    const platform::MessageDialog shown = framework_->dialogs_shown().back();
    EXPECT_EQ(shown.title, "Allow computer use?");
    EXPECT_EQ(shown.message, c.message);
    EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Allow for now", "Always allow", "Deny"}));
    keys.insert(c.key);
    EXPECT_EQ(app_.state<ComputerState>().approvals.copy(), keys);
  }
}

TEST_F(DispatcherOpen, AnswersOnceTheAppHasStartedAndLeavesNoZombie) {
  using namespace std::chrono_literals;
  // A descriptor of this program without close-on-exec, above those a shell uses itself.
  const platform::UniqueFd ours(
      ::fcntl(platform::UniqueFd(::open("/dev/null", O_RDONLY)).get(), F_DUPFD, 100));
  ASSERT_TRUE(ours);
  // An opener that runs the app in the foreground: it stays running as the app does.
  opener(
      "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
      "[ -e /proc/$$/fd/" +
      std::to_string(ours.get()) +
      " ] && streams=\"$streams leaked\"\n"
      "echo \"$streams\" > '" +
      file("streams").string() + "'\necho $$ > '" + file("pid.new").string() + "' && mv '" +
      file("pid.new").string() + "' '" + file("pid").string() + "'\nexec sleep 120");
  auto answer = std::async(std::launch::async, [this] {
    return send("open", {{"target", "Notes"}});
  });
  const bool answered =
      answer.wait_for(platform::opener::kLaunchWait + 10s) == std::future_status::ready;
  ASSERT_TRUE(testing_support::eventually([&] { return std::filesystem::exists(file("pid")); }));
  const pid_t app = std::stoi(testing_support::read_file(file("pid")));
  if (!answered) ::kill(app, SIGKILL);  // lets the waiting command end
  ASSERT_TRUE(answered) << "open waited for the opened app to quit";
  const JsonResult opened = answer.get();
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(*opened, (json{{"opened", "Notes"}}));
  // The app got none of this program's streams or descriptors.
  EXPECT_EQ(testing_support::read_file(file("streams")), "/dev/null\n/dev/null\n/dev/null\n");

  // When the app quits, it is reaped: no zombie stays behind (a zombie keeps its /proc entry).
  ASSERT_EQ(::kill(app, SIGTERM), 0);
  EXPECT_TRUE(testing_support::eventually(
      [&] { return !std::filesystem::exists("/proc/" + std::to_string(app)); }, 10s));

  // An opener that fails at once is the one message.
  opener("exit 1");
  EXPECT_EQ(send("open", {{"target", "Notes"}}).error(),
            message("Could not open that. Check the app name or path."));
}

}  // namespace
}  // namespace velto::computer
