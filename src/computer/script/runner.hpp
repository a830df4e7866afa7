#pragma once
// The runner of scripts and Shortcuts: child processes whose output comes back.
#include <chrono>

#include "computer/error.hpp"
#include "platform/child_process.hpp"

namespace velto::computer::script {

using platform::process::Command;

inline constexpr std::chrono::seconds kTimeLimit{60};

// Runs the command with standard input from /dev/null and both output streams captured, in a
// process group of its own, and stops that group after kTimeLimit. Answers once the command has
// ended, with what it wrote: a process it left running that holds its streams is not waited for
// (nor stopped). Success: {"ok": true, "output": standard output without trailing white
// space}. Blocks; call it on the blocking pool.
[[nodiscard]] JsonResult run(const Command& command);
// The same with another time limit (tests).
[[nodiscard]] JsonResult run(const Command& command, std::chrono::milliseconds limit);

}  // namespace velto::computer::script
