#include "platform/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <thread>
#include <utility>

#include "pidfd.hpp"  // beside this file: the fuzz build compiles it alone
#include "platform/environment.hpp"

namespace platform::process {
namespace {

// How often wait_for asks whether the child has ended where it cannot wait on a pidfd.
constexpr std::chrono::milliseconds kWaitStep{10};

// posix_spawn's attributes and file actions, destroyed on every path.
struct SpawnAttr {
  posix_spawnattr_t value;
  SpawnAttr() { posix_spawnattr_init(&value); }
  ~SpawnAttr() { posix_spawnattr_destroy(&value); }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
};

struct FileActions {
  posix_spawn_file_actions_t value;
  FileActions() { posix_spawn_file_actions_init(&value); }
  ~FileActions() { posix_spawn_file_actions_destroy(&value); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

struct Pipe {
  platform::UniqueFd read, write;
};

// A pipe whose ends are closed in every child started later, so that no other child keeps a
// write end open and a reader always sees the end of the stream.
[[nodiscard]] std::expected<Pipe, int> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  return Pipe{platform::UniqueFd(fds[0]), platform::UniqueFd(fds[1])};
}

ExitStatus to_exit_status(int status) {
  if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
  return {false, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

}  // namespace

Child::Child(pid_t pid, bool leads_group, platform::UniqueFd out, platform::UniqueFd err)
    : pid_(pid), leads_group_(leads_group), stdout_(std::move(out)), stderr_(std::move(err)) {}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      leads_group_(other.leads_group_),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

Child::~Child() {
  if (pid_ > 0) kill_and_wait();
}

std::expected<Child, int> Child::start(const Command& command, Streams streams, int input) {
  SpawnAttr attr;
  // The child starts with no blocked signals and SIGPIPE at its default action, whatever this
  // program does with them, so a child that writes into a closed pipe ends.
  sigset_t none, pipe_only;
  sigemptyset(&none);
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  posix_spawnattr_setsigmask(&attr.value, &none);
  posix_spawnattr_setsigdefault(&attr.value, &pipe_only);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (streams == Streams::launch) flags |= POSIX_SPAWN_SETSID;
  const bool leads_group = streams == Streams::capture_group;
  if (leads_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr.value, 0);  // a new group, numbered as the child
  }
  posix_spawnattr_setflags(&attr.value, flags);

  FileActions actions;
  Pipe out, err;
  const bool captured = streams != Streams::launch;
  if (captured && input >= 0) {
    posix_spawn_file_actions_adddup2(&actions.value, input, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions.value, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (captured) {
    auto out_pipe = make_pipe();
    if (!out_pipe) return std::unexpected(out_pipe.error());
    auto err_pipe = make_pipe();
    if (!err_pipe) return std::unexpected(err_pipe.error());
    out = std::move(*out_pipe);
    err = std::move(*err_pipe);
    posix_spawn_file_actions_adddup2(&actions.value, out.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions.value, err.write.get(), STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions.value, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions.value, STDOUT_FILENO, STDERR_FILENO);
  }
  // Whatever this program holds open without close-on-exec (a library's socket or file) stays
  // out of the child.
  posix_spawn_file_actions_addclosefrom_np(&actions.value, STDERR_FILENO + 1);

  std::vector<char*> argv;
  argv.reserve(command.args.size() + 2);
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const std::string& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // The user's environment, without what this program set for itself.
  const std::vector<std::string> environment = environment::for_children();
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int error = ::posix_spawnp(&pid, command.program.c_str(), &actions.value, &attr.value,
                                   argv.data(), envp.data());
  if (error != 0) return std::unexpected(error);
  // The child holds its own copies of the write ends; ours close here.
  return Child(pid, leads_group, std::move(out.read), std::move(err.read));
}

Waited Child::poll() {
  if (pid_ <= 0) return std::unexpected(ECHILD);
  int status = 0;
  pid_t ended;
  do {
    ended = ::waitpid(pid_, &status, WNOHANG);
  } while (ended < 0 && errno == EINTR);
  if (ended < 0) {
    const int error = errno;
    pid_ = -1;
    return std::unexpected(error);
  }
  if (ended == 0) return std::optional<ExitStatus>();
  pid_ = -1;
  return to_exit_status(status);
}

Waited Child::wait_for(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  auto status = poll();
  if (!status || *status || limit.count() <= 0) return status;
  // The child's pidfd wakes the wait as it ends; without one, it is asked every kWaitStep.
  const UniqueFd ended = open_pidfd(pid_);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() > 0) {
      if (ended) {
        pollfd end{ended.get(), POLLIN, 0};
        (void)::poll(&end, 1,
                     static_cast<int>(std::min<std::chrono::milliseconds::rep>(
                         left.count(), std::numeric_limits<int>::max())));
      } else {
        std::this_thread::sleep_for(std::min(left, kWaitStep));
      }
    }
    status = poll();
    if (!status || *status || Clock::now() >= deadline) return status;
  }
}

Waited Child::wait_until(std::chrono::steady_clock::time_point deadline) {
  return wait_for(
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
}

std::expected<ExitStatus, int> Child::wait() {
  if (pid_ <= 0) return std::unexpected(ECHILD);
  int status = 0;
  pid_t ended;
  do {
    ended = ::waitpid(pid_, &status, 0);
  } while (ended < 0 && errno == EINTR);
  const int error = errno;
  pid_ = -1;
  if (ended < 0) return std::unexpected(error);
  return to_exit_status(status);
}

void Child::kill_and_wait() {
  if (pid_ <= 0) return;
  // The child is not reaped yet, so its group number still names its group.
  ::kill(leads_group_ ? -pid_ : pid_, SIGKILL);
  (void)wait();
}

std::expected<std::chrono::nanoseconds, int> Child::cpu_time() const {
  if (pid_ <= 0) return std::unexpected(ECHILD);
  clockid_t clock;
  if (const int error = ::clock_getcpuclockid(pid_, &clock); error != 0) {
    return std::unexpected(error);
  }
  timespec used{};
  if (::clock_gettime(clock, &used) != 0) return std::unexpected(errno);
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

}  // namespace platform::process
