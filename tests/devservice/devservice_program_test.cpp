// velto-devservice as a developer starts it: it reports its addresses in the ready file, logs
// each request on one line, keeps its authority across restarts, refuses a data folder that is
// not the user's own, makes the files that hold the console's key the user's alone whatever was
// there before, and ends cleanly on SIGTERM.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "net/http_client.hpp"
#include "platform/unique_fd.hpp"
#include "support/child_process.hpp"
#include "support/env_guard.hpp"
#include "support/eventually.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"
#include "support/test_service.hpp"
#include "util/json.hpp"

namespace velto {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

struct Started {
  pid_t pid = -1;
  util::Json ready;
};

Started start_service(const std::filesystem::path& root, const std::string& name) {
  const auto ready = root / (name + ".json");
  Started started;
  started.pid = testing_support::spawn_child(
      {VELTO_DEVSERVICE, "--api-port", "0", "--web-port", "0", "--data-dir",
       (root / "data").string(), "--ready-file", ready.string()},
      {"HOME=" + root.string()}, {.cwd = {}, .in = {}, .out = {}, .err = root / (name + ".log")});
  // The file appears whole (renamed into place) once both ports accept requests.
  for (int i = 0; i < 3000 && !std::filesystem::exists(ready); ++i)
    std::this_thread::sleep_for(10ms);
  started.ready = util::parse_json(testing_support::read_file(ready)).value_or(util::Json());
  return started;
}

TEST(DevServiceProgram, ReportsItsAddressesLogsRequestsAndKeepsItsAuthority) {
  testing_support::TempDir root{"velto-devservice-run"};
  Started first = start_service(root.path(), "first");
  ASSERT_GT(first.pid, 0);
  ASSERT_TRUE(first.ready.is_object()) << testing_support::read_file(root.path() / "first.log");
  EXPECT_EQ(first.ready["caFile"], (root.path() / "data/ca.pem").string());
  // The console's address carries the key made at this start; the file that names it and the
  // data folder are the user's alone.
  const std::string key = first.ready.value("consoleKey", "");
  EXPECT_EQ(key.size(), 43u);
  EXPECT_EQ(first.ready.value("console", ""),
            first.ready.value("webOrigin", "") + "/console?key=" + key);
  EXPECT_EQ(std::filesystem::status(root.path() / "first.json").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(std::filesystem::status(root.path() / "data").permissions(),
            std::filesystem::perms::owner_all);

  testing_support::EnvGuard guard{"VELTO_CA_FILE"};
  ::setenv("VELTO_CA_FILE", first.ready.value("caFile", "").c_str(), 1);
  auto client = net::HttpClient::build({"t", 10s});
  ASSERT_TRUE(client);
  const auto manifest = client->send({"GET", first.ready.value("updateUrl", ""), std::nullopt,
                                      std::nullopt, testing_support::kTestBodyLimit});
  ASSERT_TRUE(manifest) << manifest.error().text;
  EXPECT_EQ(manifest->status, 200);
  const auto refused =
      client->send({"POST", first.ready.value("apiBase", "") + "/devices/d/poll",
                    "secret-token-text", std::nullopt, testing_support::kTestBodyLimit});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);

  ::kill(first.pid, SIGTERM);
  EXPECT_EQ(testing_support::wait_child(first.pid), 0);
  const std::string log = testing_support::read_file(root.path() / "first.log");
  EXPECT_THAT(log, HasSubstr("[devservice] GET /desktop/latest.json 200"));
  EXPECT_THAT(log, HasSubstr("[devservice] POST /api/v1/devices/d/poll 401"));
  EXPECT_THAT(log, HasSubstr("[devservice] console     " + first.ready.value("console", "")));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("secret-token-text")));

  // A second start makes a new key and serves with the same authority, which the client trusts
  // already.
  const std::string ca = testing_support::read_file(root.path() / "data/ca.pem");
  Started second = start_service(root.path(), "second");
  ASSERT_TRUE(second.ready.is_object());
  EXPECT_NE(second.ready.value("consoleKey", key), key);
  EXPECT_EQ(testing_support::read_file(root.path() / "data/ca.pem"), ca);
  const auto again = client->send({"GET", second.ready.value("updateUrl", ""), std::nullopt,
                                   std::nullopt, testing_support::kTestBodyLimit});
  EXPECT_TRUE(again) << (again ? "" : again.error().text);
  ::kill(second.pid, SIGTERM);
  EXPECT_EQ(testing_support::wait_child(second.pid), 0);
}

TEST(DevServiceProgram, RefusesABadCommandLineAndAPortInUse) {
  testing_support::TempDir root{"velto-devservice-run"};
  EXPECT_EQ(testing_support::run_child({VELTO_DEVSERVICE, "--poll-wait", "0"}, {}), 2);
  EXPECT_EQ(testing_support::run_child({VELTO_DEVSERVICE, "--nonsense"}, {}), 2);
  Started first = start_service(root.path(), "first");
  ASSERT_TRUE(first.ready.is_object());
  const std::string origin = first.ready.value("webOrigin", "");
  const std::string port = origin.substr(origin.rfind(':') + 1);
  EXPECT_EQ(testing_support::run_child(
                {VELTO_DEVSERVICE, "--api-port", "0", "--web-port", port, "--data-dir",
                 (root.path() / "data").string()},
                {}, {.cwd = {}, .in = {}, .out = {}, .err = root.path() / "busy.log"}),
            3);
  EXPECT_THAT(testing_support::read_file(root.path() / "busy.log"), HasSubstr("in use"));
  ::kill(first.pid, SIGTERM);
  EXPECT_EQ(testing_support::wait_child(first.pid), 0);
}

TEST(DevServiceProgram, RefusesADataFolderThatIsNotAFolderOfTheUsersOwn) {
  testing_support::TempDir root{"velto-devservice-run"};
  const auto elsewhere = root.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  testing_support::write_text(root.path() / "a-file", "x");
  std::filesystem::create_directory_symlink(elsewhere, root.path() / "a-link");
  struct Case {
    const char* folder;
    const char* why;
  };
  std::vector<Case> cases = {{"a-file", "is not a folder"}, {"a-link", "is a symbolic link"}};
  // Only root can give a folder to another user.
  if (::geteuid() == 0) {
    std::filesystem::create_directories(root.path() / "theirs");
    ASSERT_EQ(::chown((root.path() / "theirs").c_str(), 65534, 65534), 0);
    cases.push_back({"theirs", "belongs to another user"});
  }
  for (const auto& [folder, why] : cases) {
    SCOPED_TRACE(folder);
    const auto errors = root.path() / (std::string(folder) + ".err");
    testing_support::RunningChild service({VELTO_DEVSERVICE, "--api-port", "0", "--web-port", "0",
                                           "--data-dir", (root.path() / folder).string()},
                                          {"HOME=" + root.path().string()},
                                          {.cwd = {}, .in = {}, .out = {}, .err = errors});
    EXPECT_EQ(service.wait_end(30s), 1) << "the service took the folder";
    EXPECT_THAT(testing_support::read_file(errors),
                HasSubstr("the data folder " + (root.path() / folder).string() + " " + why));
  }
  // Nothing was made through the link or in the other user's folder.
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  if (::geteuid() == 0) {
    EXPECT_TRUE(std::filesystem::is_empty(root.path() / "theirs"));
  }
}

TEST(DevServiceProgram, ASecondStartAgainstTakenPortsLeavesTheFirstOnesLogAndReadyFile) {
  testing_support::TempDir root{"velto-devservice-run"};
  const auto log = root.path() / "devservice.log";
  const auto ready = root.path() / "ready.json";
  const auto start = [&](const std::string& api_port, const std::string& web_port,
                         const std::filesystem::path& errors) {
    return testing_support::spawn_child(
        {VELTO_DEVSERVICE, "--api-port", api_port, "--web-port", web_port, "--data-dir",
         (root.path() / "data").string(), "--ready-file", ready.string(), "--log-file",
         log.string()},
        {"HOME=" + root.path().string()}, {.cwd = {}, .in = {}, .out = {}, .err = errors});
  };
  const pid_t first = start("0", "0", root.path() / "first.err");
  ASSERT_GT(first, 0);
  util::Json started;
  ASSERT_TRUE(testing_support::eventually([&] {
    started = util::parse_json(testing_support::read_file(ready)).value_or(util::Json());
    return started.is_object();
  })) << testing_support::read_file(root.path() / "first.err");
  EXPECT_EQ(started.value("pid", 0), first);
  const auto port_of = [&](const char* key) {
    const std::string address = started.value(key, "");
    const auto colon = address.rfind(':');
    return address.substr(colon + 1, address.find('/', colon) - colon - 1);
  };
  const std::string first_log = testing_support::read_file(log);
  const std::string first_ready = testing_support::read_file(ready);
  EXPECT_THAT(first_log, HasSubstr("[devservice] device API"));
  // It shows the console's key: the user's alone.
  EXPECT_EQ(std::filesystem::status(log).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // Both ports taken: the second start says so where it was started and touches nothing.
  const pid_t second = start(port_of("apiBase"), port_of("webOrigin"), root.path() / "second.err");
  EXPECT_EQ(testing_support::wait_child(second), 3);
  EXPECT_THAT(testing_support::read_file(root.path() / "second.err"), HasSubstr("in use"));
  EXPECT_EQ(testing_support::read_file(log), first_log);
  EXPECT_EQ(testing_support::read_file(ready), first_ready);

  // The first one goes on logging at the end of its whole log.
  httplib::Client web("127.0.0.1", std::stoi(port_of("webOrigin")));
  ASSERT_TRUE(web.Get("/agents"));
  ASSERT_TRUE(testing_support::eventually(
      [&] { return testing_support::read_file(log).find("GET /agents 200") != std::string::npos; },
      10s));
  const std::string later = testing_support::read_file(log);
  EXPECT_TRUE(later.starts_with(first_log));
  EXPECT_EQ(later.find('\0'), std::string::npos);
  ::kill(first, SIGTERM);
  EXPECT_EQ(testing_support::wait_child(first), 0);
}

TEST(DevServiceProgram, TheLogAndTheReadyFileAreTheUsersAloneWhateverWasThereBefore) {
  testing_support::TempDir root{"velto-devservice-run"};
  const auto log = root.path() / "devservice.log";
  const auto ready = root.path() / "ready.json";
  const auto theirs = root.path() / "theirs";
  constexpr auto kOpenToAll =
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
      std::filesystem::perms::group_read | std::filesystem::perms::others_read;
  const auto earlier_file = [&](const std::filesystem::path& path) {
    testing_support::write_text(path, "earlier\n");
    std::filesystem::permissions(path, kOpenToAll);
  };
  struct Case {
    const char* what;
    std::function<void()> leave;
  };
  std::vector<Case> cases = {
      {"files that an earlier version left readable by every user",
       [&] {
         earlier_file(log);
         earlier_file(ready);
       }},
      {"symbolic links to files of another",
       [&] {
         earlier_file(theirs / "log");
         earlier_file(theirs / "ready");
         std::filesystem::create_symlink(theirs / "log", log);
         std::filesystem::create_symlink(theirs / "ready", ready);
       }},
  };
  // Only root can give a file to another user.
  if (::geteuid() == 0) {
    cases.push_back({"another user's files", [&] {
                       earlier_file(log);
                       earlier_file(ready);
                       ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);
                       ASSERT_EQ(::chown(ready.c_str(), 65534, 65534), 0);
                     }});
  }
  for (const auto& [what, leave] : cases) {
    SCOPED_TRACE(what);
    std::filesystem::remove_all(theirs);
    std::filesystem::remove(log);
    std::filesystem::remove(ready);
    leave();
    // Another user who opened the earlier log while it was readable, and still holds it open.
    const platform::UniqueFd held(::open(log.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(held);

    testing_support::RunningChild service(
        {VELTO_DEVSERVICE, "--api-port", "0", "--web-port", "0", "--data-dir",
         (root.path() / "data").string(), "--ready-file", ready.string(), "--log-file",
         log.string()},
        {"HOME=" + root.path().string()},
        {.cwd = {}, .in = {}, .out = {}, .err = root.path() / "start.err"});
    util::Json started;
    ASSERT_TRUE(testing_support::eventually([&] {
      started = util::parse_json(testing_support::read_file(ready)).value_or(util::Json());
      return started.is_object();
    })) << testing_support::read_file(root.path() / "start.err");
    const std::string key = started.value("consoleKey", "");
    ASSERT_FALSE(key.empty());
    EXPECT_THAT(testing_support::read_file(log), HasSubstr(key));

    for (const auto& path : {log, ready}) {
      SCOPED_TRACE(path.filename().string());
      struct stat made {};
      ASSERT_EQ(::lstat(path.c_str(), &made), 0);
      EXPECT_TRUE(S_ISREG(made.st_mode));
      EXPECT_EQ(made.st_mode & 07777, 0600u);
      EXPECT_EQ(made.st_uid, ::geteuid());
      EXPECT_THAT(testing_support::read_file(path), ::testing::Not(HasSubstr("earlier")));
    }
    // Nothing went through a link, nor to the earlier log's readers.
    for (const char* name : {"log", "ready"}) {
      if (!std::filesystem::exists(theirs / name)) continue;
      EXPECT_EQ(testing_support::read_file(theirs / name), "earlier\n") << name;
      EXPECT_EQ(std::filesystem::status(theirs / name).permissions(), kOpenToAll) << name;
    }
    std::string seen(4096, '\0');
    const ssize_t read = ::pread(held.get(), seen.data(), seen.size(), 0);
    ASSERT_GE(read, 0);
    seen.resize(static_cast<std::size_t>(read));
    EXPECT_EQ(seen, "earlier\n");
    EXPECT_EQ(service.stop(), 0);
  }

  // A folder where the log goes is refused, and left as it is.
  std::filesystem::remove(log);
  std::filesystem::create_directory(log);
  testing_support::RunningChild refused(
      {VELTO_DEVSERVICE, "--api-port", "0", "--web-port", "0", "--data-dir",
       (root.path() / "data").string(), "--log-file", log.string()},
      {"HOME=" + root.path().string()},
      {.cwd = {}, .in = {}, .out = {}, .err = root.path() / "folder.err"});
  EXPECT_EQ(refused.wait_end(30s), 1);
  EXPECT_THAT(testing_support::read_file(root.path() / "folder.err"),
              HasSubstr("cannot log to " + log.string() + ": "));
  EXPECT_TRUE(std::filesystem::is_directory(log));
  EXPECT_TRUE(std::filesystem::is_empty(log));
}

}  // namespace
}  // namespace velto
