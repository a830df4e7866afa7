// A second `scripts/run` while one is open, both on the development program's own ports: the
// second says that the ports are taken and stops, and leaves the first one's log and ready file
// in build/dev as they were; the first goes on answering and logging. Both run in a network and
// mount namespace of the test's own, so that neither the machine's ports nor the checkout's
// build/dev (where a developer's scripts/run may be open) are touched: there, build/dev is a
// folder of the test's mounted over the checkout's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run_script.hpp"
#include "support/child_process.hpp"
#include "support/eventually.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"

namespace velto {
namespace {

using namespace std::chrono_literals;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using testing_support::eventually;
using testing_support::read_file;

// A user namespace, so that no privilege is needed, owning a network and mounts of its own.
std::vector<std::string> in_new_namespaces(const std::vector<std::string>& argv) {
  std::vector<std::string> line = {"/usr/bin/unshare", "--user", "--map-root-user", "--net",
                                   "--mount"};
  line.insert(line.end(), argv.begin(), argv.end());
  return line;
}

// The namespaces that process `holder` is in.
std::vector<std::string> in_namespaces_of(pid_t holder, const std::vector<std::string>& argv) {
  std::vector<std::string> line = {
      "/usr/bin/nsenter",      "--target", std::to_string(holder), "--user", "--net", "--mount",
      "--preserve-credentials"};
  line.insert(line.end(), argv.begin(), argv.end());
  return line;
}

// In the new namespaces, before scripts/run ($1, the checkout): the loopback up, and the
// test's folder ($2) over the checkout's build/dev.
constexpr const char* kFirstRun = R"sh(set -e
ip link set lo up
mkdir -p "$1/build/dev"
mount --bind "$2" "$1/build/dev"
exec /bin/bash "$1/scripts/run"
)sh";

TEST(RunWay, ASecondRunIsRefusedAndLeavesTheFirstOnesLogAndReadyFileWhole) {
  testing_support::TempDir root{"velto-second-run", "/tmp"};
  const auto probe = root.path() / "probe.out";
  if (testing_support::run_child(in_new_namespaces({"/bin/true"}), {"PATH=/usr/bin:/bin"},
                                 {.cwd = {}, .in = {}, .out = probe, .err = probe}) != 0) {
    std::string refused = read_file(probe);
    while (refused.ends_with('\n')) refused.pop_back();
    GTEST_SKIP() << "no network and mount namespaces of the test's own here (" << refused
                 << "); without them the runs would take the machine's ports";
  }

  const auto dev = root.path() / "dev";
  std::filesystem::create_directories(dev);
  std::filesystem::create_directories(root.path() / "runtime");
  std::filesystem::permissions(root.path() / "runtime", std::filesystem::perms::owner_all);
  // A user's fresh session without a display: the program on the offscreen platform.
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin",
                                  "HOME=" + (root.path() / "home").string(),
                                  "XDG_RUNTIME_DIR=" + (root.path() / "runtime").string(),
                                  "QT_QPA_PLATFORM=offscreen"};
  for (const char* passed : {"QTWEBENGINE_CHROMIUM_FLAGS", "CMAKE_CXX_COMPILER_LAUNCHER",
                             "CMAKE_C_COMPILER_LAUNCHER", "CCACHE_BASEDIR", "CCACHE_DIR"})
    if (const char* value = ::getenv(passed)) env.push_back(std::string(passed) + "=" + value);

  const auto first_out = root.path() / "first.out";
  testing_support::RunScript first(
      in_new_namespaces({"/bin/bash", "-c", kFirstRun, "bash", VELTO_SOURCE_DIR, dev.string()}),
      env, first_out);
  ASSERT_TRUE(first.started());
  // It builds (nothing, once the tests are built), then prints the console's address once its
  // service is ready.
  ASSERT_TRUE(eventually(
      [&] { return testing_support::printed_console(read_file(first_out)) || !first.running(); },
      80min));
  ASSERT_THAT(read_file(first_out),
              HasSubstr("console (open it in your browser): http://127.0.0.1:47100/console?key="));
  const auto log = dev / "devservice.log";
  const auto ready = dev / "devservice-ready.json";
  const std::string log_before = read_file(log);
  const std::string ready_before = read_file(ready);
  ASSERT_THAT(log_before, HasSubstr("[devservice] console")) << read_file(first_out);

  const auto second_out = root.path() / "second.out";
  testing_support::RunningChild second(
      in_namespaces_of(first.pid(), {"/bin/bash", VELTO_SOURCE_DIR "/scripts/run"}), env,
      {.cwd = {}, .in = "/dev/null", .out = second_out, .err = second_out});
  EXPECT_EQ(second.wait_end(10min), 1);
  EXPECT_THAT(read_file(second_out),
              ContainsRegex("scripts/run: 127\\.0\\.0\\.1:4710[01] is in use: is another "
                            "scripts/run still open\\?"));
  EXPECT_EQ(read_file(ready), ready_before);

  // The first one still answers, and logs on at the end of its whole log.
  ASSERT_TRUE(first.running()) << read_file(first_out);
  testing_support::run_child(
      in_namespaces_of(first.pid(), {"/usr/bin/curl", "-s", "-o", "/dev/null", "-w", "%{http_code}",
                                     "--max-time", "10", "http://127.0.0.1:47100/agents"}),
      env, {.cwd = {}, .in = {}, .out = probe, .err = {}});
  EXPECT_EQ(read_file(probe), "200");
  std::string log_after;
  EXPECT_TRUE(eventually(
      [&] {
        log_after = read_file(log);
        return log_after.find("GET /agents 200", log_before.size()) != std::string::npos;
      },
      10s));
  EXPECT_TRUE(log_after.starts_with(log_before)) << log_after;
  EXPECT_EQ(log_after.find('\0'), std::string::npos);
}

}  // namespace
}  // namespace velto
