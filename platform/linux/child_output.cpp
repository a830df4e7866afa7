#include "platform/child_output.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

namespace platform::process {

ChildOutput::ChildOutput(UniqueFd out, UniqueFd err, std::size_t out_limit, std::size_t err_limit)
    : pipes_{std::move(out), std::move(err)}, left_{out_limit, err_limit} {
  for (std::size_t i = 0; i < pipes_.size(); ++i) {
    if (left_[i] == 0) pipes_[i].reset();
  }
}

void ChildOutput::read_some(Clock::time_point until) {
  std::array<pollfd, 2> fds{};
  std::array<std::size_t, 2> stream_of{};
  nfds_t count = 0;
  for (std::size_t i = 0; i < pipes_.size(); ++i) {
    if (!pipes_[i]) continue;
    stream_of[count] = i;
    fds[count++] = pollfd{pipes_[i].get(), POLLIN, 0};
  }
  if (count == 0) return;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
  const auto wait = std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX);
  const int ready = ::poll(fds.data(), count, static_cast<int>(wait));
  if (ready < 0 && errno == EINTR) return;
  if (ready < 0) {
    for (UniqueFd& pipe : pipes_) pipe.reset();
    return;
  }
  for (nfds_t k = 0; k < count; ++k) {
    if (fds[k].revents != 0) read_once(stream_of[k]);
  }
}

void ChildOutput::read_until(Clock::time_point until) {
  while (open() && Clock::now() < until) read_some(until);
}

std::string ChildOutput::take_out() {
  return std::exchange(bytes_[0], std::string());
}

void ChildOutput::read_once(std::size_t stream) {
  char buffer[1 << 16];
  const ssize_t n = ::read(pipes_[stream].get(), buffer, std::min(sizeof buffer, left_[stream]));
  if (n < 0 && errno == EINTR) return;
  if (n > 0) {
    bytes_[stream].append(buffer, static_cast<std::size_t>(n));
    left_[stream] -= static_cast<std::size_t>(n);
  }
  if (n <= 0 || left_[stream] == 0) pipes_[stream].reset();
}

}  // namespace platform::process
