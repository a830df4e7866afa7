#include "linux/single_instance.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include "support/child_process.hpp"
#include "support/env_guard.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"

namespace platform::instance {
namespace {

namespace fs = std::filesystem;

class SingleInstance : public ::testing::Test {
 protected:
  SingleInstance() { setenv("XDG_RUNTIME_DIR", runtime_dir.path().c_str(), 1); }

  // Runs the peer program as a later launch with the arguments, in the folder; its exit status,
  // or -1 when it had not ended after a minute (it is ended then).
  // What it printed on standard error goes to `err` when given.
  // The peer runs in this test's session: its home, runtime and cache folders as they are here.
  int launch_peer(const std::vector<std::string>& args, const fs::path& cwd,
                  std::string* err = nullptr) {
    std::vector<std::string> argv{VELTO_INSTANCE_PEER};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env{"PEER_IDENTIFIER=" + identifier};
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
      if (const char* value = getenv(name)) env.push_back(std::string(name) + "=" + value);
    const auto err_file = runtime_dir.path() / "peer-err.txt";
    velto::testing_support::RunningChild peer(
        std::move(argv), std::move(env),
        {.cwd = cwd, .in = {}, .out = {}, .err = err ? err_file : fs::path()});
    const int status = peer.wait_end(std::chrono::minutes(1)).value_or(-1);
    peer.stop();
    if (err) *err = velto::testing_support::read_file(err_file);
    return status;
  }

  // Holds an exclusive lock on the file, made when missing, while it lives.
  struct HeldLock {
    explicit HeldLock(const fs::path& path)
        : fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
      EXPECT_GE(fd, 0);
      EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    }
    ~HeldLock() { ::close(fd); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    int fd;
  };

  // The socket file's inode, or 0 when there is no socket at the path.
  ino_t socket_inode() const {
    struct stat st {};
    return ::lstat(socket().c_str(), &st) == 0 && S_ISSOCK(st.st_mode) ? st.st_ino : 0;
  }

  fs::path socket() const { return runtime_dir.path() / (identifier + ".sock"); }

  velto::testing_support::EnvGuard runtime_guard{"XDG_RUNTIME_DIR"};
  velto::testing_support::EnvGuard home_guard{"HOME"};
  velto::testing_support::EnvGuard cache_guard{"XDG_CACHE_HOME"};
  // In /tmp, whatever TMPDIR says: the socket's path must stay short.
  velto::testing_support::TempDir runtime_dir{"velto-instance", "/tmp"};
  std::string identifier = "test.velto.instance" + std::to_string(getpid());
};

TEST_F(SingleInstance, ASecondLaunchHandsOverItsArgumentsAndFolderAndEndsWithZero) {
  std::promise<Launch> heard;
  auto first = claim(identifier, current_launch(), [&](Launch l) { heard.set_value(l); });
  ASSERT_TRUE(first) << first.error();
  ASSERT_FALSE(first->handed_over());
  EXPECT_EQ(first->server->path(), socket());

  const auto work = runtime_dir.path() / "work dir";
  fs::create_directory(work);
  EXPECT_EQ(launch_peer({"velto://auth/callback?code=a%2Bb&state=s", "--other", ""}, work), 0);
  auto future = heard.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto launch = future.get();
  EXPECT_EQ(launch.args,
            (std::vector<std::string>{VELTO_INSTANCE_PEER,
                                      "velto://auth/callback?code=a%2Bb&state=s", "--other", ""}));
  EXPECT_EQ(launch.cwd, work.string());
}

TEST_F(SingleInstance, AStaleSocketIsReplacedAndTheLaunchGoesOnAsItsOwn) {
  {
    // A socket left behind by an instance that ended without cleaning up.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket().c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  EXPECT_EQ(launch_peer({}, runtime_dir.path()), 3);
  // The peer has ended; this launch becomes the running instance and hears the next one.
  auto claimed = claim(identifier, current_launch(), nullptr);
  ASSERT_TRUE(claimed) << claimed.error();
  EXPECT_FALSE(claimed->handed_over());
  EXPECT_EQ(launch_peer({}, runtime_dir.path()), 0);
}

TEST_F(SingleInstance, ALaunchTooLargeToHandOverIsRefusedAndTheRunningInstanceStays) {
  std::promise<Launch> heard;
  auto first = claim(identifier, current_launch(), [&](Launch l) { heard.set_value(l); });
  ASSERT_TRUE(first) << first.error();
  const auto ours = socket_inode();

  // More than 1 MiB of arguments (one argument holds at most 128 KiB).
  const std::vector<std::string> big(10, std::string(120 * 1024, 'x'));
  std::string err;
  EXPECT_EQ(launch_peer(big, runtime_dir.path(), &err), 4);
  EXPECT_NE(err.find("the running instance refused this launch: the launch's arguments are "
                     "larger than 1 MiB"),
            std::string::npos)
      << err;
  EXPECT_EQ(socket_inode(), ours);
  // The running instance still hears the next launch, and only that one.
  EXPECT_EQ(launch_peer({"velto://auth/callback"}, runtime_dir.path()), 0);
  auto future = heard.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(future.get().args.back(), "velto://auth/callback");
}

TEST_F(SingleInstance, AListenerThatAcceptsIsAliveEvenWhenItDoesNotAnswer) {
  // A program at the socket that accepts a connection and closes it without a word.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socket().c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  const auto ours = socket_inode();
  std::thread silent([fd] { ::close(::accept(fd, nullptr, nullptr)); });

  std::string err;
  EXPECT_EQ(launch_peer({}, runtime_dir.path(), &err), 4);
  silent.join();
  ::close(fd);
  EXPECT_NE(err.find("the running instance did not answer this launch"), std::string::npos) << err;
  EXPECT_EQ(socket_inode(), ours);
}

TEST_F(SingleInstance, SomethingElseAtTheSocketPathIsNeverRemoved) {
  std::ofstream(socket()) << "not a socket";
  auto claimed = claim(identifier, current_launch(), nullptr);
  ASSERT_FALSE(claimed);
  EXPECT_NE(claimed.error().find("is not this user's socket"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(socket()));
}

TEST_F(SingleInstance, ALaunchOfAnotherUserIsNotHeard) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to launch as another user";
  bool heard = false;
  auto first = claim(identifier, current_launch(), [&](Launch) { heard = true; });
  ASSERT_TRUE(first);
  // Let the other user reach the socket at all, so that only the peer check stands between.
  fs::permissions(runtime_dir.path(), fs::perms::all);
  fs::permissions(socket(), fs::perms::all);
  EXPECT_EQ(launch_peer({"--uid=65534", "velto://auth/callback"}, "/"), 5);
  EXPECT_FALSE(heard);
}

TEST_F(SingleInstance, WithoutARuntimeFolderTheSocketLivesInAPrivateFolderOfTheUsersCache) {
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", (runtime_dir.path() / "home").c_str(), 1);
  // Another user has made the folder that the socket once had in /tmp, first (with root, as
  // nobody; else as this user, but open to all, which made starts fail all the same).
  struct Squatted {
    fs::path path;
    ~Squatted() { ::rmdir(path.c_str()); }
  } squatted{fs::path("/tmp") / (identifier + "-" + std::to_string(getuid()))};
  ASSERT_EQ(::mkdir(squatted.path.c_str(), 0755), 0);
  if (getuid() == 0) {
    EXPECT_EQ(::chown(squatted.path.c_str(), 65534, 65534), 0);
  }

  const auto dir = runtime_dir.path() / "home" / ".cache" / (identifier + "-instance");
  {
    std::promise<Launch> heard;
    auto first = claim(identifier, current_launch(), [&](Launch l) { heard.set_value(l); });
    ASSERT_TRUE(first) << first.error();
    ASSERT_FALSE(first->handed_over());
    EXPECT_EQ(first->server->path(), dir / (identifier + ".sock"));
    EXPECT_EQ(launch_peer({"velto://auth/callback"}, runtime_dir.path()), 0);
    auto future = heard.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get().args.back(), "velto://auth/callback");
  }
  struct stat st {};
  ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, getuid());

  // $XDG_CACHE_HOME names the cache folder; it and the socket's folder are made when missing.
  setenv("XDG_CACHE_HOME", (runtime_dir.path() / "cache" / "of user").c_str(), 1);
  EXPECT_EQ(socket_path(identifier), runtime_dir.path() / "cache" / "of user" /
                                         (identifier + "-instance") / (identifier + ".sock"));
}

TEST_F(SingleInstance, TheUsersOwnSocketFolderOpenToOthersIsClosedToThemAnythingElseIsRefused) {
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", (runtime_dir.path() / "home").c_str(), 1);
  const auto cache = runtime_dir.path() / "home" / ".cache";
  const auto dir = cache / (identifier + "-instance");
  // As a home folder copied with its modes leaves it: the user's own, open to all.
  fs::create_directories(dir);
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  {
    std::promise<Launch> heard;
    auto first = claim(identifier, current_launch(), [&](Launch l) { heard.set_value(l); });
    ASSERT_TRUE(first) << first.error();
    ASSERT_FALSE(first->handed_over());
    EXPECT_EQ(launch_peer({"--again"}, runtime_dir.path()), 0);
    auto future = heard.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get().args.back(), "--again");
  }
  struct stat st {};
  ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A link (even to a private folder of this user's own), a file and another user's folder are
  // refused, with what to do, and left as they are.
  const auto refused = [&](const std::string& why) {
    SCOPED_TRACE(why);
    auto path = socket_path(identifier);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error(), dir.string() + " is not a private folder of this user (" + why +
                                "): remove it or move it aside, and start again");
  };
  fs::rename(dir, cache / "real");
  fs::create_directory_symlink(cache / "real", dir);
  refused("it is a link");
  fs::remove(dir);
  std::ofstream(dir) << "x";
  refused("it is not a folder");
  fs::remove(dir);
  if (getuid() == 0) {
    fs::rename(cache / "real", dir);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    refused("it is another user's");
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
  }
}

TEST_F(SingleInstance, TheUsersOwnSocketFolderHoldingAnotherUsersFileIsRefusedAtOnce) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to leave a file as another user";
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", (runtime_dir.path() / "home").c_str(), 1);
  const auto dir = runtime_dir.path() / "home" / ".cache" / (identifier + "-instance");
  // The user's own folder left open to all, where another user made the launches' lock file
  // and holds its lock for good.
  fs::create_directories(dir);
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  const std::string lock_name = identifier + ".sock.lock";
  const HeldLock held(dir / lock_name);
  ASSERT_EQ(::chown((dir / lock_name).c_str(), 65534, 65534), 0);

  std::string err;
  EXPECT_EQ(launch_peer({}, runtime_dir.path(), &err), 4);
  EXPECT_EQ(err, dir.string() + " is not a private folder of this user (" + lock_name +
                     " in it is another user's): remove it or move it aside, and start again\n");
  // Closed to others all the same; what was left in it stays.
  struct stat st {};
  ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::lstat((dir / lock_name).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_FALSE(fs::exists(dir / (identifier + ".sock")));
}

TEST_F(SingleInstance, ALockNotLetGoEndsTheLaunchAfterAFewSecondsWithAClearMessage) {
  // Another process holds the lock that launches take turns with, and never lets it go.
  const auto lock_path = socket().string() + ".lock";
  const HeldLock held(lock_path);
  std::string err;
  EXPECT_EQ(launch_peer({}, runtime_dir.path(), &err), 4);
  EXPECT_EQ(err, "cannot lock " + lock_path +
                     ": another process has held it for 5 s; end that process (or, when none "
                     "runs, remove the file) and start again\n");
  EXPECT_EQ(socket_inode(), 0u);
}

TEST_F(SingleInstance, ASocketPathLongerThanAnAddressHoldsStillHandsOver) {
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("XDG_CACHE_HOME");
  // A home folder whose socket path is far longer than the 107 bytes a socket address holds.
  setenv("HOME", (runtime_dir.path() / std::string(120, 'h')).c_str(), 1);
  std::promise<Launch> heard;
  auto first = claim(identifier, current_launch(), [&](Launch l) { heard.set_value(l); });
  ASSERT_TRUE(first) << first.error();
  ASSERT_FALSE(first->handed_over());
  EXPECT_GT(first->server->path().native().size(), 107u);
  EXPECT_TRUE(fs::is_socket(first->server->path()));
  std::string err;
  EXPECT_EQ(launch_peer({"--long"}, runtime_dir.path(), &err), 0) << err;
  auto future = heard.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(future.get().args.back(), "--long");

  // Only an identifier too long even for the short form is an error, and says so.
  const std::string long_identifier(120, 'i');
  auto refused = claim(long_identifier, current_launch(), nullptr);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("socket path too long: ")) << refused.error();
}

TEST_F(SingleInstance, TheLaunchIsReadFromTheProcess) {
  const auto launch = current_launch();
  ASSERT_FALSE(launch.args.empty());
  EXPECT_NE(launch.args[0].find("test_shell"), std::string::npos);
  EXPECT_EQ(launch.cwd, fs::current_path().string());
}

}  // namespace
}  // namespace platform::instance
