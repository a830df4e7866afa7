#pragma once
// Runs a program as a child process of the test, as a user or another program would start it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velto::testing_support {

struct ChildFiles {
  std::filesystem::path cwd;  // the child's working folder; empty: the test's
  std::filesystem::path in;   // standard input from this file; empty: the test's
  std::filesystem::path out;  // standard output to this file, made afresh; empty: the test's
  std::filesystem::path err;  // standard error likewise; the same file as `out`: both into it
  bool own_group = false;     // in a process group of its own, which a terminal's Ctrl+C ends
};

// Starts argv[0] (a path) with the arguments and an environment of only `env`. Its pid; -1
// when it could not start.
inline pid_t spawn_child(std::vector<std::string> argv, std::vector<std::string> env,
                         const ChildFiles& files = {}) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!files.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, files.cwd.c_str());
  if (!files.in.empty())
    posix_spawn_file_actions_addopen(&actions, 0, files.in.c_str(), O_RDONLY, 0);
  if (!files.out.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, files.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  if (!files.err.empty() && files.err == files.out) {
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else if (!files.err.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, files.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (files.own_group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid = -1;
  const int started = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return started == 0 ? pid : -1;
}

// Waits for the child. Its exit status; -1 when it was ended by a signal or cannot be waited for.
inline int wait_child(pid_t pid) {
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs argv[0] (a path) with the arguments and an environment of only `env`, and waits for it.
// Its exit status; -1 when it could not start or was ended by a signal.
inline int run_child(std::vector<std::string> argv, std::vector<std::string> env,
                     const ChildFiles& files = {}) {
  return wait_child(spawn_child(std::move(argv), std::move(env), files));
}

// A child that runs while the object lives: ended with SIGTERM and waited for at the end.
class RunningChild {
 public:
  RunningChild(std::vector<std::string> argv, std::vector<std::string> env,
               const ChildFiles& files = {})
      : pid_(spawn_child(std::move(argv), std::move(env), files)) {}
  ~RunningChild() { stop(); }
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  bool started() const { return pid_ > 0; }
  // Waits up to `limit` for the child to end by itself; its exit status (-1 after a signal), or
  // none while it still runs.
  std::optional<int> wait_end(std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
      int status = 0;
      const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
      if (ended == pid_ || (ended < 0 && errno != EINTR)) {
        status_ = ended == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        break;
      }
      if (std::chrono::steady_clock::now() > give_up) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
  }
  // Ends the child if it still runs; its exit status (-1 after a signal).
  int stop() {
    if (pid_ <= 0) return status_;
    ::kill(pid_, SIGTERM);
    status_ = wait_child(pid_);
    pid_ = -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace velto::testing_support
