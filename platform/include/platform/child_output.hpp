#pragma once
// A child's standard output and standard error, read together: neither stream waits on the
// other, no read waits past a deadline, and each stream is read only up to its limit.
#include <array>
#include <chrono>
#include <cstddef>
#include <string>

#include "platform/unique_fd.hpp"

namespace platform::process {

class ChildOutput {
 public:
  using Clock = std::chrono::steady_clock;

  // Reads at most `out_limit` bytes of standard output and `err_limit` bytes of standard error
  // in all.
  ChildOutput(UniqueFd out, UniqueFd err, std::size_t out_limit, std::size_t err_limit);

  // Whether either stream is still open.
  bool open() const { return pipes_[0] || pipes_[1]; }

  // Waits until a stream has something or `until` passes, then reads once from each stream that
  // has; returns at once when none is open. A stream is closed at its end, at a read error and
  // once its limit has been read: bytes past it are never read, and a child that writes on gets
  // a broken pipe. When even waiting fails, both streams are closed.
  void read_some(Clock::time_point until);
  // Reads until both streams have ended or `until` passes.
  void read_until(Clock::time_point until);

  // What was read and not taken.
  const std::string& out() const { return bytes_[0]; }
  const std::string& err() const { return bytes_[1]; }
  // Takes what was read of standard output so far; its limit still counts what was taken.
  std::string take_out();

 private:
  void read_once(std::size_t stream);

  std::array<UniqueFd, 2> pipes_;
  std::array<std::string, 2> bytes_;
  std::array<std::size_t, 2> left_;  // bytes each stream may still give
};

}  // namespace platform::process
