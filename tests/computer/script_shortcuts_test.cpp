#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "computer/script/shortcuts.hpp"
#include "platform/unique_fd.hpp"
#include "support/temp_dir.hpp"

namespace velto::computer::script {
namespace {
namespace fs = std::filesystem;

const std::string kCut = "\u2026 (output cut)";

// Each test gets its own temporary directory (TMPDIR) and the stand-in Shortcuts tool.
class Shortcuts : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(temp());
    ::setenv("TMPDIR", temp().c_str(), 1);
    ::setenv("VELTO_SHORTCUTS", VELTO_TEST_DATA_DIR "/script/fake-shortcuts", 1);
    ::setenv("FAKE_LOG", (root_.path() / "log").c_str(), 1);
    ::setenv("FAKE_SHORTCUTS_LIST", (root_.path() / "list").c_str(), 1);
  }
  void TearDown() override {
    for (const char* name : {"TMPDIR", "VELTO_SHORTCUTS", "FAKE_LOG", "FAKE_SHORTCUTS_LIST"}) {
      ::unsetenv(name);
    }
  }

  fs::path temp() const { return root_.path() / "tmp"; }
  bool temp_is_empty() const { return fs::is_empty(temp()); }
  // The stand-in's arguments and the files it found in its folder, one a line.
  std::vector<std::string> log() const {
    std::ifstream in(root_.path() / "log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void write_list(const std::string& text) { std::ofstream(root_.path() / "list") << text; }

  testing_support::TempDir root_{"velto-shortcuts"};
};

TEST_F(Shortcuts, RunWithInputPassesItAfterTheOutputPath) {
  const JsonResult result = run_shortcut("Echo", "hello\nworld");
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result,
            (util::Json{{"ok", true}, {"output", "ran Echo\nhello\nworld"}, {"shortcut", "Echo"}}));

  const std::vector<std::string> args = log();
  ASSERT_EQ(args.size(), 7u);
  EXPECT_EQ(args[0], "run");
  EXPECT_EQ(args[1], "Echo");
  EXPECT_EQ(args[2], "--output-path");
  EXPECT_EQ(args[4], "--input-path");
  EXPECT_EQ(args[6], "input.txt");  // the folder held only the input while the tool ran
  const fs::path output = args[3];
  EXPECT_EQ(output.filename(), "output.txt");
  EXPECT_EQ(fs::path(args[5]), output.parent_path() / "input.txt");
  EXPECT_EQ(output.parent_path().parent_path(), temp());
  const std::regex folder(
      "velto-shortcut-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
      "[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(output.parent_path().filename().string(), folder))
      << output.parent_path();
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(Shortcuts, RunWithoutInputHasNoInputPath) {
  const JsonResult result = run_shortcut("Morning", std::nullopt);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->at("output"), "ran Morning");
  const std::vector<std::string> args = log();
  ASSERT_EQ(args.size(), 4u);  // run, name, --output-path, path; the folder was empty
  EXPECT_EQ(args[2], "--output-path");
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(Shortcuts, FailedRunRemovesTheFolderAndReportsStandardError) {
  const JsonResult result = run_shortcut("Fail", "some input");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            ComputerError::message_only("The script failed: The shortcut \"Fail\" failed."));
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(Shortcuts, NoOutputFileGivesEmptyOutput) {
  const JsonResult result = run_shortcut("Silent", std::nullopt);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, (util::Json{{"ok", true}, {"output", ""}, {"shortcut", "Silent"}}));
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(Shortcuts, FolderAndInputAreTheUsersAloneWhateverTheUmask) {
  for (const mode_t umask : {mode_t{022}, mode_t{0}, mode_t{0277}}) {
    const mode_t before = ::umask(umask);
    const JsonResult result = run_shortcut("Modes", "private input");
    ::umask(before);
    ASSERT_TRUE(result) << result.error().message;
    // As the stand-in found them while it ran.
    EXPECT_EQ(result->at("output"), "700\n600") << std::oct << umask;
  }
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(Shortcuts, LongOutputIsCut) {
  const JsonResult result = run_shortcut("Echo", std::string(30'000, 'x'));
  ASSERT_TRUE(result) << result.error().message;
  const std::string head = "ran Echo\n";
  EXPECT_EQ(result->at("output"), head + std::string(20'000 - head.size(), 'x') + kCut);
}

// The output file is read no further than the answer can hold: what lies past that, be it bytes
// that are not UTF-8 or gigabytes, changes nothing, and a file that is not a regular one is not
// waited on.
TEST_F(Shortcuts, OutputFileIsReadOnlyAsFarAsTheAnswerHolds) {
  std::string emoji;
  for (int i = 0; i < 20'000; ++i) emoji += "\U0001F600";  // 80,000 bytes
  const std::string first_emoji = emoji.substr(0, 4 * 19'998);
  const struct {
    const char* name;
    std::string file;
    const char* size;  // made this long, sparse, when set
    std::string output;
  } cases[] = {
      {"bytes past the limit are not UTF-8", "ran " + std::string(100'000, 'x') + "\xFF", nullptr,
       "ran " + std::string(19'996, 'x') + kCut},
      {"the limit falls inside a character", "ab" + emoji + "cd", nullptr,
       "ab" + first_emoji + kCut},
      {"4 GiB", "ran Big\n", "4G", "ran Big\n" + std::string(19'992, '\0') + kCut},
      {"invalid within the limit", "ran\xFF", nullptr, ""},
  };
  const fs::path source = root_.path() / "output";
  ::setenv("FAKE_OUTPUT", source.c_str(), 1);
  for (const auto& c : cases) {
    std::ofstream(source, std::ios::binary | std::ios::trunc) << c.file;
    if (c.size != nullptr) ::setenv("FAKE_OUTPUT_SIZE", c.size, 1);
    const JsonResult result = run_shortcut("Copy", std::nullopt);
    ::unsetenv("FAKE_OUTPUT_SIZE");
    ASSERT_TRUE(result) << c.name << ": " << result.error().message;
    EXPECT_EQ(result->at("output"), c.output) << c.name;
  }
  ::unsetenv("FAKE_OUTPUT");

  const JsonResult fifo = run_shortcut("Fifo", std::nullopt);
  ASSERT_TRUE(fifo) << fifo.error().message;
  EXPECT_EQ(fifo->at("output"), "") << "a named pipe is not read";

  // A named pipe whose writer holds it open, with more in it than the answer takes: a reader of
  // it would get that text without meeting an end or a wait.
  const fs::path held = root_.path() / "held";
  ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
  const platform::UniqueFd writer(::open(held.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(writer);
  ASSERT_GE(::fcntl(writer.get(), F_SETPIPE_SZ, 1 << 20), 100'000);
  const std::string written(100'000, 'x');
  ASSERT_EQ(::write(writer.get(), written.data(), written.size()), 100'000);
  ::setenv("FAKE_FIFO", held.c_str(), 1);  // the Shortcut's output becomes a link to it
  const JsonResult live = run_shortcut("Fifo", std::nullopt);
  ::unsetenv("FAKE_FIFO");
  ASSERT_TRUE(live) << live.error().message;
  EXPECT_EQ(live->at("output"), "") << "a named pipe with a live writer is not read";
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(Shortcuts, UnusableTemporaryDirectoryGivesTheSystemError) {
  std::ofstream(root_.path() / "file") << "not a folder";
  ::setenv("TMPDIR", (root_.path() / "file").c_str(), 1);
  const JsonResult result = run_shortcut("Echo", std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ComputerError::message_only("Not a directory (os error 20)"));
}

TEST_F(Shortcuts, MissingTemporaryDirectoryIsCreatedWithTheFolder) {
  const fs::path missing = root_.path() / "gone" / "tmp";
  ::setenv("TMPDIR", missing.c_str(), 1);
  const JsonResult result = run_shortcut("Morning", std::nullopt);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->at("output"), "ran Morning");
  EXPECT_EQ(fs::path(log().at(3)).parent_path().parent_path(), missing);
  EXPECT_TRUE(fs::is_empty(missing));
}

TEST_F(Shortcuts, ListSkipsBlankLinesAndKeepsLeadingBlanks) {
  write_list("Morning\n\n   \n  Indented\r\nLast");
  const JsonResult result = list_shortcuts();
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, (util::Json{{"shortcuts", {"Morning", "  Indented", "Last"}}}));
  EXPECT_EQ(log(), std::vector<std::string>{"list"});
}

TEST_F(Shortcuts, LongListEndsWithTheCutMarker) {
  std::string list;
  for (int i = 0; i < 2000; ++i) list += "Shortcut " + std::to_string(10000 + i) + "\n";
  write_list(list);  // 32,000 characters
  const JsonResult result = list_shortcuts();
  ASSERT_TRUE(result) << result.error().message;
  const util::Json& names = result->at("shortcuts");
  ASSERT_EQ(names.size(), 1334u);  // 1333 whole lines of 15 characters, then 5 characters
  EXPECT_EQ(names.back(), "Short" + kCut);
  EXPECT_EQ(names.front(), "Shortcut 10000");
}

TEST_F(Shortcuts, MissingToolCannotStart) {
  ::setenv("VELTO_SHORTCUTS", "/nonexistent/shortcuts", 1);
  const JsonResult result = list_shortcuts();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "Could not start the script: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace velto::computer::script
