#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "computer/script/runner.hpp"
#include "support/eventually.hpp"

namespace velto::computer::script {
namespace {

using namespace std::chrono_literals;

const std::string kCut = "\u2026 (output cut)";

Command sh(std::string code) {
  return {"/bin/sh", {"-c", std::move(code)}};
}

// The text a run gave back: its output, or the text after "The script failed: ".
std::string text_of(const JsonResult& result) {
  if (result) return result->at("output").get<std::string>();
  const std::string prefix = "The script failed: ";
  EXPECT_EQ(result.error().message.substr(0, prefix.size()), prefix);
  return result.error().message.substr(prefix.size());
}

class Runner : public testing::Test {
 protected:
  // Every child has been reaped: this process has no children left, not even zombies.
  void TearDown() override {
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
};

TEST_F(Runner, SuccessKeepsLeadingAndDropsTrailingWhiteSpace) {
  const JsonResult result = run(sh("printf '  42\\n\\n'"));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, (util::Json{{"ok", true}, {"output", "  42"}}));
}

TEST_F(Runner, FailureMessages) {
  struct Case {
    std::string code, message;
  } cases[] = {
      {"exit 3", "The script failed: "},
      {"echo out; echo '  bad thing  ' >&2; exit 1", "The script failed: bad thing"},
      {"echo '  only out  '; echo '   ' >&2; exit 2", "The script failed: only out"},
      {"echo gone >&2; kill -KILL $$", "The script failed: gone"},
      {"echo 'partial result'; kill -TERM $$", "The script failed: partial result"},
  };
  for (const Case& c : cases) {
    const JsonResult result = run(sh(c.code));
    ASSERT_FALSE(result) << c.code;
    EXPECT_EQ(result.error(), ComputerError::message_only(c.message)) << c.code;
  }
}

TEST_F(Runner, MissingProgramCannotStart) {
  const JsonResult result = run({"/nonexistent/osascript", {"-e", "1"}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "Could not start the script: No such file or directory (os error 2)");
  EXPECT_FALSE(result.error().code);
}

TEST_F(Runner, FailedStatusQueryGivesTheSystemErrorAlone) {
  // With SIGCHLD ignored the system reaps the child itself, so asking for its status fails.
  ::signal(SIGCHLD, SIG_IGN);
  const JsonResult result = run(sh("exit 0"));
  ::signal(SIGCHLD, SIG_DFL);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ComputerError::message_only("No child processes (os error 10)"));
}

TEST_F(Runner, ChildReadsNullDeviceAndInheritsEnvironment) {
  ::setenv("VELTO_RUNNER_PROBE", "inherited", 1);
  const JsonResult result = run(sh("readlink /proc/self/fd/0; cat; echo \"$VELTO_RUNNER_PROBE\""));
  ::unsetenv("VELTO_RUNNER_PROBE");
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->at("output"), "/dev/null\ninherited");
}

TEST_F(Runner, InvalidUtf8BecomesReplacementCharacter) {
  const JsonResult result = run(sh("printf 'a\\377b'"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->at("output"), "a\uFFFDb");
}

TEST_F(Runner, LongOutputIsCutToTwentyThousandCharacters) {
  // 100,000 bytes; the reader stops after 80,000 and the writer may then die of the broken
  // pipe, so the cut text comes back as output or inside the failure.
  const JsonResult result = run(sh("head -c 100000 /dev/zero | tr '\\0' x"));
  EXPECT_EQ(text_of(result), std::string(20'000, 'x') + kCut);
}

TEST_F(Runner, OnlyTheFirst80000BytesAreRead) {
  // 25,000 four-byte characters: the first 80,000 bytes hold exactly 20,000 of them, which is
  // not more than the limit, so no cut marker.
  const JsonResult result = run(sh("printf '\\360\\237\\230\\200%.0s' $(seq 25000)"));
  std::string expected;
  for (int i = 0; i < 20'000; ++i) expected += "\U0001F600";
  EXPECT_EQ(text_of(result), expected);
}

// The process ids a script wrote to the file, one a line.
std::vector<pid_t> pids_in(const std::string& path) {
  std::ifstream in(path);
  std::vector<pid_t> pids;
  for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  return pids;
}

// Whether the process has ended: gone, or a zombie that its new parent has yet to reap.
bool has_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && line.substr(name_end + 1, 3) == " Z ";
}

std::string pid_file(const char* name) {
  return testing::TempDir() + "runner_" + name + "_" + std::to_string(::getpid()) + ".pid";
}

TEST_F(Runner, ChildOutlivingTheLimitIsStoppedWithWhatItStarted) {
  const std::string pids_path = pid_file("limit");
  const JsonResult result =
      run(sh("echo $$ >'" + pids_path + "'; sleep 30 & echo $! >>'" + pids_path + "'; sleep 30"),
          300ms);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            ComputerError::message_only("The script took longer than 60 seconds and was stopped."));
  const std::vector<pid_t> pids = pids_in(pids_path);
  std::remove(pids_path.c_str());
  ASSERT_EQ(pids.size(), 2u);
  errno = 0;
  EXPECT_EQ(::kill(pids[0], 0), -1);  // the script: killed and reaped
  EXPECT_EQ(errno, ESRCH);
  EXPECT_TRUE(testing_support::eventually([&] { return has_ended(pids[1]); }, 10s))
      << "the process the script started still runs";
  if (!has_ended(pids[1])) ::kill(pids[1], SIGKILL);
}

// A script that has ended is answered with what it wrote, even while a process it started
// still holds its output streams; that process is left running.
TEST_F(Runner, ProcessLeftBehindDoesNotHoldTheAnswer) {
  const std::string pids_path = pid_file("leftover");
  const std::string leave = "sleep 100 & echo $! >>'" + pids_path + "'; ";
  struct Case {
    std::string code, text;
    bool ok;
  } cases[] = {
      {"echo out; echo err >&2", "out", true},
      {"echo out; echo '  bad  ' >&2; exit 1", "bad", false},
      // More than a pipe holds: the script waits for its reader while it writes.
      {"head -c 70000 /dev/zero | tr '\\0' x", std::string(20'000, 'x') + kCut, true},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const JsonResult result = run(sh(leave + c.code));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << c.code;
    EXPECT_EQ(result.has_value(), c.ok) << c.code;
    EXPECT_EQ(text_of(result), c.text) << c.code;
  }
  const std::vector<pid_t> pids = pids_in(pids_path);
  std::remove(pids_path.c_str());
  EXPECT_EQ(pids.size(), std::size(cases));
  for (const pid_t pid : pids) {
    EXPECT_FALSE(has_ended(pid)) << "a script may start something on purpose";
    ::kill(pid, SIGKILL);
  }
}

}  // namespace
}  // namespace velto::computer::script
