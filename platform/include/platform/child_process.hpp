#pragma once
// A child process started without a shell. A child that has not been waited for is killed and
// reaped when its Child goes out of scope, so none is ever left a zombie. A child gets none of
// this program's descriptors but its three standard streams, and the user's environment
// (platform/environment.hpp) rather than what this program set for itself.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/unique_fd.hpp"

namespace platform::process {

// A program and its arguments. A program without "/" is searched on PATH.
struct Command {
  std::string program;
  std::vector<std::string> args;
};

// How a child ended: its exit code, or the signal that ended it.
struct ExitStatus {
  bool exited = false;
  int value = 0;  // the exit code when exited, else the signal number

  bool success() const { return exited && value == 0; }
};

// What a wait that may end before the child gives: the child's status once it has ended, none
// while it still runs, or the OS error number of a failed query.
using Waited = std::expected<std::optional<ExitStatus>, int>;

class Child {
 public:
  enum class Streams {
    // Standard input from /dev/null, standard output and error into pipes.
    capture,
    // As capture, in a process group of its own, so that stopping the child (kill_and_wait, or
    // the Child going out of scope) stops with it whatever it started that is still in the group.
    capture_group,
    // An app's launcher: all three standard streams on /dev/null, in a session of its own, so
    // that neither its output nor the terminal's Ctrl+C is shared with this program.
    launch,
  };

  // Starts the command; the error is the OS error number. With `input` (captured streams only),
  // the child reads that descriptor as its standard input instead of /dev/null.
  [[nodiscard]] static std::expected<Child, int> start(const Command& command, Streams streams,
                                                       int input = -1);

  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) = delete;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  // The read ends of the captured pipes (invalid for a launcher, or once taken).
  platform::UniqueFd take_stdout() { return std::move(stdout_); }
  platform::UniqueFd take_stderr() { return std::move(stderr_); }

  // Asks without waiting whether the child has ended: its status when it has, none while it
  // runs. On a failed query (the OS error number) the child is no longer followed.
  [[nodiscard]] Waited poll();
  // Waits until the child ends, but no longer than the limit: none when it still runs then.
  [[nodiscard]] Waited wait_for(std::chrono::milliseconds limit);
  // The same until a moment; one already past asks once.
  [[nodiscard]] Waited wait_until(std::chrono::steady_clock::time_point deadline);
  // Waits until the child ends.
  [[nodiscard]] std::expected<ExitStatus, int> wait();
  // Sends SIGKILL, to the child's whole process group when it leads one of its own, and waits
  // for the child's end; errors of both are ignored.
  void kill_and_wait();
  // The processor time the child has used so far, all its threads and both user and system time;
  // the error is the OS error number (also once the child has been waited for).
  [[nodiscard]] std::expected<std::chrono::nanoseconds, int> cpu_time() const;

 private:
  explicit Child(pid_t pid, bool leads_group, platform::UniqueFd out, platform::UniqueFd err);

  pid_t pid_ = -1;  // -1 once reaped or no longer followed
  bool leads_group_ = false;
  platform::UniqueFd stdout_;
  platform::UniqueFd stderr_;
};

// Lets the child run on. One thread of this process, started on first use, follows every child
// left to it and reaps each when it ends, so that none stays a zombie. Should that thread not
// start, the child is killed and reaped at once.
void leave_running(Child child);

// Leaves the child to that same thread and returns at once; `then` is called there with what
// wait_for(limit) would give: when the child ends, or when the limit has passed while it still
// runs (it is then reaped whenever it ends). `then` must return quickly. Should the thread not
// start, the child is killed and reaped at once and `then` gets EAGAIN on the caller's thread.
void wait_for_then(Child child, std::chrono::milliseconds limit, std::function<void(Waited)> then);

}  // namespace platform::process
