#include "computer/script/runner.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "computer/script/output.hpp"
#include "platform/child_output.hpp"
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
  platform::process::ChildOutput streams(child->take_stdout(), child->take_stderr(), kMaxReadBytes,
                                         kMaxReadBytes);
  std::optional<platform::process::ExitStatus> ended;
  while (!ended) {
    platform::process::Waited status;
    if (streams.open()) {
      streams.read_some(std::min(Clock::now() + kStatusStep, deadline));
      status = child->poll();
    } else {
      // Both streams have ended: only the child's own end is waited for.
      status = child->wait_until(deadline);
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
