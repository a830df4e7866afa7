#include "computer/approvals.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>

#include "computer/takeover.hpp"
#include "headless/headless_framework.hpp"
#include "support/env_guard.hpp"
#include "support/file_size_limit.hpp"
#include "support/file_text.hpp"
#include "support/stored_file_cases.hpp"
#include "support/temp_dir.hpp"

namespace velto::computer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::DialogAnswer;
using platform::DialogKind;
using platform::MessageDialog;
using platform::headless::HeadlessFramework;
using testing_support::read_file;

const std::string kAppMessageTail =
    " on this computer.\n\nIt will be able to read that app's window and click and type in it. "
    "You can pause anytime from the Velto AI menu bar icon or with Cmd+Shift+Esc.";

void write_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// One application with its data folder in a fresh temporary folder, scripted dialog answers and
// a hand-moved clock for the takeover baseline.
class ApprovalsTest : public testing::Test {
 protected:
  ApprovalsTest() {
    setenv("HOME", root_.path().c_str(), 1);
    data_dir_ = root_.path() / "Library" / "Application Support" / "example.velto.desktop";
    framework_->set_data_dir(data_dir_);
    framework_->set_dialog_answerer([this](const MessageDialog&) -> DialogAnswer {
      std::lock_guard lock(mutex_);
      if (answers_.empty()) return std::unexpected("no answer scripted");
      auto answer = answers_.front();
      answers_.pop_front();
      return answer;
    });
    start();
    previous_ = takeover::set_environment(
        {[this] { return takeover::Instant{} + clock_; }, [](auto) { return 0.0; },
         [] { return std::optional<pid_t>(); }, [] { return pid_t{1}; }});
    *takeover::BURST.lock() = takeover::Burst{{}, {}};
  }
  ~ApprovalsTest() override {
    takeover::set_environment(previous_);
    *takeover::BURST.lock() = std::nullopt;
  }

  // A fresh program start: new state, approvals loaded from the file.
  void start() {
    app_ = std::make_unique<AppHandle>(framework_);
    app_->manage(std::make_shared<ComputerState>());
    load_approvals(*app_);
  }
  void answer(DialogAnswer next) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(next));
  }
  std::size_t dialogs() const { return framework_->dialogs_shown().size(); }
  MessageDialog last_dialog() const { return framework_->dialogs_shown().back(); }
  ComputerState& state() { return app_->state<ComputerState>(); }
  fs::path file() const { return data_dir_ / "computer-approvals.json"; }
  takeover::Instant baseline() { return takeover::BURST.copy()->baseline; }

  testing_support::EnvGuard home_{"HOME"};
  testing_support::TempDir root_{"velto-approvals"};
  fs::path data_dir_;
  std::shared_ptr<HeadlessFramework> framework_ = std::make_shared<HeadlessFramework>();
  std::unique_ptr<AppHandle> app_;
  std::mutex mutex_;
  std::deque<DialogAnswer> answers_;
  takeover::Clock::duration clock_ = std::chrono::duration_cast<takeover::Clock::duration>(50s);
  takeover::Environment previous_;
};

TEST_F(ApprovalsTest, AppDialogHasTheExactTextsAndButtons) {
  answer("Deny");
  EXPECT_EQ(approve(*app_, "Notes", "", Grant::UseApp),
            std::unexpected(ComputerError::coded("DENIED")));
  const auto shown = last_dialog();
  EXPECT_EQ(shown.title, "Allow computer use?");
  EXPECT_EQ(shown.message, "Velto AI wants to use Notes" + kAppMessageTail);
  EXPECT_EQ(shown.kind, DialogKind::Info);
  EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Allow for now", "Always allow", "Deny"}));

  answer("Deny");
  EXPECT_FALSE(approve(*app_, "Mail", "Ann", Grant::UseApp));
  EXPECT_EQ(last_dialog().message, "Ann wants to use Mail" + kAppMessageTail);
  EXPECT_TRUE(state().approvals.copy().empty());
  EXPECT_TRUE(state().temporary_approvals.copy().empty());
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ApprovalsTest, AllowForNowIsKeptInMemoryOnlyAndIgnoresCase) {
  answer("Allow for now");
  EXPECT_TRUE(approve(*app_, "Notes", "Ann", Grant::UseApp));
  EXPECT_TRUE(approve(*app_, "NOTES", "Ann", Grant::UseApp));
  EXPECT_TRUE(approve(*app_, "notes", "", Grant::UseApp));
  EXPECT_EQ(dialogs(), 1u);
  EXPECT_EQ(state().temporary_approvals.copy(), ApprovalSet{"notes"});
  EXPECT_FALSE(fs::exists(file()));

  start();
  answer("Deny");
  EXPECT_FALSE(approve(*app_, "Notes", "Ann", Grant::UseApp));
  EXPECT_EQ(dialogs(), 2u) << "asked again after a restart";
}

TEST_F(ApprovalsTest, AlwaysAllowIsWrittenAndSurvivesARestart) {
  answer("Always allow");
  EXPECT_TRUE(approve(*app_, "Notes", "", Grant::UseApp));
  EXPECT_EQ(read_file(file()), "[\n  \"notes\"\n]");

  answer("Always allow");
  EXPECT_TRUE(approve(*app_, "Ünïcode \"Ä\\pp\"", "", Grant::UseApp));
  EXPECT_EQ(read_file(file()), "[\n  \"notes\",\n  \"ünïcode \\\"ä\\\\pp\\\"\"\n]");

  start();
  EXPECT_TRUE(approve(*app_, "NOTES", "", Grant::UseApp));
  EXPECT_TRUE(approve(*app_, "ÜNÏCODE \"Ä\\PP\"", "", Grant::UseApp));
  EXPECT_EQ(dialogs(), 2u);
}

TEST_F(ApprovalsTest, KeysUseFullLowerCasingAndNoTrimming) {
  answer("Allow for now");
  EXPECT_TRUE(approve(*app_, "İstanbul ", "", Grant::UseApp));
  EXPECT_EQ(state().temporary_approvals.copy(), ApprovalSet{"i\u0307stanbul "});
  EXPECT_EQ(last_dialog().message, "Velto AI wants to use İstanbul " + kAppMessageTail)
      << "the subject is shown unchanged";

  answer("Deny");
  EXPECT_FALSE(approve(*app_, "İstanbul", "", Grant::UseApp))
      << "without the trailing space it is another key";
  EXPECT_EQ(dialogs(), 2u);
}

TEST_F(ApprovalsTest, AnyOtherAnswerDeniesAndEveryAnswerMovesTheBaseline) {
  for (const char* other : {"Deny", "OK", "Cancel", "Run", ""}) {
    clock_ += 1s;
    answer(other);
    EXPECT_EQ(approve(*app_, "Notes", "", Grant::UseApp),
              std::unexpected(ComputerError::coded("DENIED")))
        << other;
    EXPECT_EQ(baseline(), takeover::Instant{} + clock_) << other;
  }
  clock_ += 1s;
  answer("Allow for now");
  EXPECT_TRUE(approve(*app_, "Notes", "", Grant::UseApp));
  EXPECT_EQ(baseline(), takeover::Instant{} + clock_);
}

TEST_F(ApprovalsTest, DialogThatCannotBeShownDeniesAndKeepsTheBaseline) {
  const auto before = baseline();
  clock_ += 5s;
  answer(std::unexpected("no window server"));
  EXPECT_EQ(approve(*app_, "Notes", "", Grant::UseApp),
            std::unexpected(ComputerError::coded("DENIED")));
  answer(std::unexpected("no window server"));
  EXPECT_EQ(approve_script(*app_, "", "a Shortcut", "Morning", "shortcut:morning"),
            std::unexpected(ComputerError::coded("DENIED")));
  EXPECT_EQ(baseline(), before);
}

TEST_F(ApprovalsTest, ScriptDialogsOfferAlwaysAllowOnlyWithAKey) {
  answer("Run");
  EXPECT_TRUE(approve_script(*app_, "", "an AppleScript", "tell app \"Finder\" to quit", {}));
  auto shown = last_dialog();
  EXPECT_EQ(shown.title, "Run a script?");
  EXPECT_EQ(shown.message,
            "Velto AI wants to run an AppleScript on this computer:\n\ntell app \"Finder\" to "
            "quit\n\nOnly run it if this is what you asked for.");
  EXPECT_EQ(shown.kind, DialogKind::Warning);
  EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Run", "Deny"}));

  answer("Run");
  EXPECT_TRUE(approve_script(*app_, "", "an AppleScript", "tell app \"Finder\" to quit", {}));
  EXPECT_EQ(dialogs(), 2u) << "a script without a key asks at every run";

  answer("Run");
  EXPECT_TRUE(approve_script(*app_, "Ann", "a Shortcut", "Morning", "shortcut:morning"));
  EXPECT_EQ(last_dialog().buttons, (std::vector<std::string>{"Run", "Always allow", "Deny"}));
  EXPECT_EQ(last_dialog().message,
            "Ann wants to run a Shortcut on this computer:\n\nMorning\n\nOnly run it if this is "
            "what you asked for.");
  answer("Deny");
  EXPECT_FALSE(approve_script(*app_, "Ann", "a Shortcut", "Morning", "shortcut:morning"))
      << "Run is never remembered";
  EXPECT_TRUE(state().approvals.copy().empty());
  EXPECT_TRUE(state().temporary_approvals.copy().empty());

  answer("Always allow");
  EXPECT_FALSE(approve_script(*app_, "", "an AppleScript", "beep", {}))
      << "no Always allow without a key";
}

TEST_F(ApprovalsTest, AlwaysAllowedScriptRunsWithoutADialog) {
  answer("Always allow");
  EXPECT_TRUE(approve_script(*app_, "", "a Shortcut", "Morning", "shortcut:morning"));
  EXPECT_EQ(read_file(file()), "[\n  \"shortcut:morning\"\n]");
  start();
  EXPECT_TRUE(approve_script(*app_, "", "a Shortcut", "Morning", "shortcut:morning"));
  EXPECT_EQ(dialogs(), 1u);
}

TEST_F(ApprovalsTest, AnAppNamedInTheFormOfAnotherKindIsRefusedBeforeAnyDialog) {
  answer("Always allow");
  for (const char* subject :
       {"Your Web Browser", "files on this computer", "Files in ~/Documents",
        "change files in ~/Documents", "AppleScript:Notes", "shortcut:morning", "shortcut:"}) {
    EXPECT_EQ(approve(*app_, subject, "", Grant::UseApp),
              std::unexpected(fail("\"" + std::string(subject) +
                                   "\" is no app's name: names of that form stand for approvals "
                                   "of files, the web browser or scripts.")));
  }
  EXPECT_EQ(dialogs(), 0u);
  EXPECT_TRUE(state().approvals.copy().empty());
  EXPECT_FALSE(fs::exists(file()));

  // Names that only resemble a form are apps like any other.
  for (const char* subject : {"your web browser 2", " shortcut:morning", "Files", "Shortcuts"}) {
    answer("Allow for now");
    EXPECT_TRUE(approve(*app_, subject, "", Grant::UseApp)) << subject;
  }
  EXPECT_EQ(dialogs(), 4u);

  // A grant of another kind is still asked for, and an app grant never satisfies a script.
  answer("Deny");
  EXPECT_FALSE(approve_script(*app_, "", "a Shortcut", "Morning", "shortcut:morning"));
  EXPECT_EQ(dialogs(), 5u);
}

TEST_F(ApprovalsTest, RememberStoresAKeyAndIgnoresNone) {
  remember(*app_, std::nullopt);
  EXPECT_FALSE(fs::exists(file()));
  remember(*app_, "applescript:finder");
  EXPECT_EQ(state().approvals.copy(), ApprovalSet{"applescript:finder"});
  EXPECT_EQ(read_file(file()), "[\n  \"applescript:finder\"\n]");
}

TEST_F(ApprovalsTest, LoadIsLenientAboutSpacingAndRefusesAnythingElse) {
  fs::create_directories(data_dir_);
  write_file(file(), " \n[\"Mail\",\"notes\",   \"notes\"]\t\n");
  load_approvals(*app_);
  EXPECT_EQ(state().approvals.copy(), (ApprovalSet{"Mail", "notes"})) << "kept as written";

  const std::string bad[] = {
      R"({"notes": true})",
      "42",
      R"(["notes", 5])",
      "not json",
      "[\"notes\"] []",
      "[\"not\xff utf-8\"]",
      "\"notes\"",
      "",
      "\xEF\xBB\xBF[\"notes\"]",
  };
  for (const auto& text : bad) {
    write_file(file(), text);
    start();  // loads the file
    EXPECT_TRUE(state().approvals.copy().empty()) << text;
    EXPECT_EQ(read_file(file()), text) << "a failed load leaves the file alone";
  }
}

TEST_F(ApprovalsTest, WhatIsNotASmallRegularFileLoadsNothingAndIsLeftAsItIs) {
  const std::string valid = R"(["notes"])";
  fs::create_directories(data_dir_);
  for (const auto& c : testing_support::unreadable_stored_files(valid)) {
    c.make(file());
    const auto before = testing_support::shape_of(file());
    EXPECT_TRUE(testing_support::returns_without_waiting(file(), [this] { start(); })) << c.name;
    EXPECT_TRUE(state().approvals.copy().empty()) << c.name;
    EXPECT_EQ(testing_support::shape_of(file()), before) << c.name;
    fs::remove_all(file());
  }
  write_file(file(), testing_support::largest_stored_file(valid));
  start();
  EXPECT_EQ(state().approvals.copy(), ApprovalSet{"notes"});
}

TEST_F(ApprovalsTest, ForgetEmptiesBothSetsAndLeavesAnEmptyList) {
  answer("Allow for now");
  EXPECT_TRUE(approve(*app_, "Notes", "", Grant::UseApp));
  answer("Always allow");
  EXPECT_TRUE(approve(*app_, "Mail", "", Grant::UseApp));
  forget_approvals(*app_);
  EXPECT_TRUE(state().approvals.copy().empty());
  EXPECT_TRUE(state().temporary_approvals.copy().empty());
  EXPECT_EQ(read_file(file()), "[]");
  answer("Deny");
  EXPECT_FALSE(approve(*app_, "Notes", "", Grant::UseApp));
}

TEST_F(ApprovalsTest, WithoutADataFolderTheSetsStillChange) {
  auto framework = std::make_shared<HeadlessFramework>();
  framework->set_dialog_answerer(
      [](const MessageDialog&) -> DialogAnswer { return "Always allow"; });
  AppHandle app(framework);
  app.manage(std::make_shared<ComputerState>());
  EXPECT_EQ(approvals_file(app), std::nullopt);
  load_approvals(app);
  EXPECT_TRUE(approve(app, "Notes", "", Grant::UseApp));
  EXPECT_EQ(app.state<ComputerState>().approvals.copy(), ApprovalSet{"notes"});
  EXPECT_FALSE(fs::exists(root_.path() / "Library"));
}

TEST_F(ApprovalsTest, AFullDiskMidWriteKeepsTheStoredList) {
  answer("Always allow");
  EXPECT_TRUE(approve(*app_, "Notes", "", Grant::UseApp));
  const std::string stored = read_file(file());
  {
    testing_support::FileSizeLimit full_disk(stored.size() + 4);
    remember(*app_, std::string(4096, 'k'));
  }
  EXPECT_EQ(read_file(file()), stored);
  EXPECT_EQ(std::distance(fs::directory_iterator(data_dir_), fs::directory_iterator()), 1);
  start();
  EXPECT_EQ(state().approvals.copy(), ApprovalSet{"notes"}) << "the stored list still loads";
}

TEST_F(ApprovalsTest, UnwritableFileKeepsTheKeyForThisRun) {
  fs::create_directories(file());  // a folder where the file should be
  answer("Always allow");
  EXPECT_TRUE(approve(*app_, "Notes", "", Grant::UseApp));
  EXPECT_TRUE(approve(*app_, "Notes", "", Grant::UseApp));
  EXPECT_EQ(dialogs(), 1u);
}

}  // namespace
}  // namespace velto::computer
