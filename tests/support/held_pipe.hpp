#pragma once
// A named pipe that the test holds open at both ends and never reads or writes: a reader of it
// gets neither data nor an end, a writer fills it and then waits. Calls that might wait on it
// run under a guard that lets them go, so that a test of a call that waits fails instead of
// hanging.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <utility>

#include "platform/unique_fd.hpp"

namespace velto::testing_support {

class HeldPipe {
 public:
  explicit HeldPipe(const std::filesystem::path& path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    fd_ = platform::UniqueFd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    EXPECT_TRUE(fd_) << path;
    // A writer let go by closing the pipe gets an error instead of ending the test program.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &saved_);
  }
  ~HeldPipe() {
    fd_.reset();
    ::sigaction(SIGPIPE, &saved_, nullptr);
  }
  HeldPipe(const HeldPipe&) = delete;
  HeldPipe& operator=(const HeldPipe&) = delete;

  // Runs `call` on a thread of its own and gives its outcome. When it still waits after a
  // generous limit, the test fails and the pipe is closed: a waiting reader then sees the end, a
  // waiting writer a broken pipe.
  template <class Call>
  auto without_waiting(Call call) -> decltype(call()) {
    auto outcome = std::async(std::launch::async, std::move(call));
    if (outcome.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting on the pipe after 10 s";
      fd_.reset();
    }
    return outcome.get();
  }

 private:
  platform::UniqueFd fd_;
  struct sigaction saved_ {};
};

}  // namespace velto::testing_support
