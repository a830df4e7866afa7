// The children that run on after their starter stops waiting (an opened app, a browser) are
// followed by one thread of this process, however many there are: it reaps each when it ends.
// It learns of an end through the child's pidfd where the kernel has them, else by asking every
// kReapStep. Only the children handed to it are waited for, never any child (waitpid(-1)), so
// the statuses of the children that others wait for stay theirs.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "pidfd.hpp"  // beside this file: the fuzz build compiles it alone
#include "platform/child_process.hpp"

namespace platform::process {
namespace {

using Clock = std::chrono::steady_clock;

// How often a child without a pidfd is asked whether it has ended.
constexpr std::chrono::milliseconds kReapStep{50};
// The most pidfds held at once, so that many apps left running do not use up this program's
// descriptors; a child beyond them is asked every kReapStep.
constexpr std::size_t kMostPidfds = 128;

struct Followed {
  Child child;
  UniqueFd pidfd;
  // While someone waits for the end: when they stop waiting, and what they are told.
  std::optional<Clock::time_point> deadline;
  std::function<void(Waited)> then;
};

class Reaper {
 public:
  // The reaper with its thread running; none when the thread or its wake-up cannot be made.
  static std::shared_ptr<Reaper> start() {
    auto reaper = std::make_shared<Reaper>();
    reaper->wake_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!reaper->wake_) return nullptr;
    try {
      // The thread keeps the reaper, and with it every child still followed, until the process
      // ends: the children are never killed on the way out.
      std::thread([reaper] { reaper->loop(); }).detach();
    } catch (const std::system_error&) {
      return nullptr;
    }
    return reaper;
  }

  void follow(Followed followed) {
    {
      std::lock_guard lock(mutex_);
      handed_.push_back(std::move(followed));
    }
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
  }

 private:
  void loop() {
    std::list<Followed> followed;  // a Child moves but is not assigned: a list, not a vector
    std::vector<pollfd> fds;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        for (auto& f : handed_) followed.push_back(std::move(f));
        handed_.clear();
      }
      std::size_t pidfds = 0;
      for (const auto& f : followed) pidfds += f.pidfd ? 1 : 0;
      const auto now = Clock::now();
      std::optional<Clock::time_point> next;
      bool asks = false;
      for (auto f = followed.begin(); f != followed.end();) {
        Waited status = f->child.poll();
        if (!status || *status) {
          if (f->then) f->then(std::move(status));
          f = followed.erase(f);
          continue;
        }
        if (f->deadline && now >= *f->deadline) {
          if (auto then = std::exchange(f->then, nullptr)) then(std::optional<ExitStatus>());
          f->deadline.reset();
        }
        if (f->deadline && (!next || *f->deadline < *next)) next = f->deadline;
        if (!f->pidfd && pidfds < kMostPidfds) {
          f->pidfd = open_pidfd(f->child.pid());
          pidfds += f->pidfd ? 1 : 0;
        }
        asks = asks || !f->pidfd;
        ++f;
      }

      fds.assign(1, pollfd{wake_.get(), POLLIN, 0});
      for (const auto& f : followed)
        if (f.pidfd) fds.push_back(pollfd{f.pidfd.get(), POLLIN, 0});
      int timeout = -1;
      if (next) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
        timeout = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
      }
      if (asks && (timeout < 0 || timeout > kReapStep.count()))
        timeout = static_cast<int>(kReapStep.count());
      if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
        // Out of memory for the descriptors: ask again a step later rather than spin.
        std::this_thread::sleep_for(kReapStep);
      }
      std::uint64_t count = 0;
      (void)!::read(wake_.get(), &count, sizeof count);
    }
  }

  std::mutex mutex_;
  std::vector<Followed> handed_;  // handed over, not yet taken by the thread
  UniqueFd wake_;                 // an eventfd that wakes the thread for a new child
};

// The one reaper of this process, started on first use; none while its thread cannot start.
std::shared_ptr<Reaper> reaper() {
  static std::mutex mutex;
  static std::shared_ptr<Reaper> running;
  std::lock_guard lock(mutex);
  if (!running) running = Reaper::start();
  return running;
}

}  // namespace

void leave_running(Child child) {
  if (auto r = reaper()) r->follow({std::move(child), {}, std::nullopt, nullptr});
  // Else the child goes out of scope here: killed and reaped.
}

void wait_for_then(Child child, std::chrono::milliseconds limit, std::function<void(Waited)> then) {
  if (!then) return leave_running(std::move(child));
  auto r = reaper();
  if (!r) {
    child.kill_and_wait();
    then(std::unexpected(EAGAIN));
    return;
  }
  r->follow({std::move(child), {}, Clock::now() + limit, std::move(then)});
}

}  // namespace platform::process
