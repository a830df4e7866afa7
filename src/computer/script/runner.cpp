#include "computer/script/runner.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "computer/script/output.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

namespace velto::computer::script {
namespace {

using platform::process::Child;
using Clock = std::chrono::steady_clock;

// How often the child's state is looked at while its streams stay quiet.
constexpr std::chrono::milliseconds kStatusStep{100};
// How long the streams are still read once the child has ended. What it wrote lies in the pipes
// already; a process it left behind that holds them open is not waited for.
constexpr std::chrono::milliseconds kStreamGrace{200};

std::chrono::milliseconds time_left(Clock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

// The child's standard output and standard error: each read end while it is open, and what was
// read from it, at most kMaxReadBytes.
class Streams {
 public:
  Streams(platform::UniqueFd out, platform::UniqueFd err)
      : pipes_{std::move(out), std::move(err)} {}

  bool open() const { return pipes_[0] || pipes_[1]; }
  const std::string& out() const { return bytes_[0]; }
  const std::string& err() const { return bytes_[1]; }

  // Waits until a stream has something or `until` passes, then reads once from each stream
  // that has; returns at once when none is open. A stream is closed at its end, at a read error
  // and once it holds kMaxReadBytes: bytes past those are never read, and a child that writes
  // on gets a broken pipe.
  void read_some(Clock::time_point until) {
    std::array<pollfd, 2> fds{};
    std::array<std::size_t, 2> stream_of{};
    nfds_t count = 0;
    for (std::size_t i = 0; i < pipes_.size(); ++i) {
      if (!pipes_[i]) continue;
      stream_of[count] = i;
      fds[count++] = pollfd{pipes_[i].get(), POLLIN, 0};
    }
    if (count == 0) return;
    const int ready = ::poll(fds.data(), count, static_cast<int>(time_left(until).count()));
    if (ready < 0 && errno == EINTR) return;
    if (ready < 0) {
      // Not even waiting works: what was read so far is what the child wrote.
      for (platform::UniqueFd& pipe : pipes_) pipe.reset();
      return;
    }
    for (nfds_t k = 0; k < count; ++k) {
      if (fds[k].revents != 0) read_once(stream_of[k]);
    }
  }

  // Reads until every stream has ended or `until` passes.
  void read_until(Clock::time_point until) {
    while (open() && Clock::now() < until) read_some(until);
  }

 private:
  void read_once(std::size_t i) {
    std::string& bytes = bytes_[i];
    char buffer[1 << 16];
    const std::size_t room = kMaxReadBytes - bytes.size();
    const ssize_t n = ::read(pipes_[i].get(), buffer, std::min(sizeof buffer, room));
    if (n < 0 && errno == EINTR) return;
    if (n > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    if (n <= 0 || bytes.size() == kMaxReadBytes) pipes_[i].reset();
  }

  std::array<platform::UniqueFd, 2> pipes_;
  std::array<std::string, 2> bytes_;
};

}  // namespace

JsonResult run(const Command& command) {
  return run(command, kTimeLimit);
}

JsonResult run(const Command& command, std::chrono::milliseconds limit) {
  auto child = Child::start(command, Child::Streams::capture_group);
  if (!child) {
    return std::unexpected(
        fail("Could not start the script: " + util::os_error_text(child.error())));
  }
  const auto deadline = Clock::now() + limit;
  Streams streams(child->take_stdout(), child->take_stderr());
  std::optional<platform::process::ExitStatus> ended;
  while (!ended) {
    platform::process::Waited status;
    if (streams.open()) {
      streams.read_some(std::min(Clock::now() + kStatusStep, deadline));
      status = child->poll();
    } else {
      // Both streams have ended: only the child's own end is waited for.
      status = child->wait_for(time_left(deadline));
    }
    if (!status) return std::unexpected(fail(util::os_error_text(status.error())));
    ended = *status;
    if (!ended && Clock::now() > deadline) {
      // The script and whatever it started in its process group.
      child->kill_and_wait();
      return std::unexpected(fail("The script took longer than 60 seconds and was stopped."));
    }
  }
  // The script has ended; a process it left behind may keep running but does not hold the
  // answer.
  streams.read_until(Clock::now() + kStreamGrace);
  const std::string out_text = captured_text(streams.out());
  const std::string err_text = captured_text(streams.err());
  if (ended->success()) {
    return util::Json{{"ok", true}, {"output", std::string(trim_end(out_text))}};
  }
  std::string_view reason = util::trim(err_text);
  if (reason.empty()) reason = util::trim(out_text);
  return std::unexpected(fail("The script failed: " + std::string(reason)));
}

}  // namespace velto::computer::script
