#pragma once
// The one runner of child processes: scripts, Shortcuts and the system's "open" command.
#include <chrono>

#include "computer/error.hpp"
#include "computer/script/child.hpp"

namespace velto::computer::script {

inline constexpr std::chrono::seconds kTimeLimit{60};
inline constexpr std::chrono::milliseconds kPollInterval{100};

// Runs the command with standard input from /dev/null and both output streams captured, and
// stops it after kTimeLimit. Success: {"ok": true, "output": standard output without trailing
// white space}. Blocks; call it on the blocking pool.
[[nodiscard]] JsonResult run(const Command& command);
// The same with another time limit (tests).
[[nodiscard]] JsonResult run(const Command& command, std::chrono::milliseconds limit);

// Runs the command with this program's standard streams and waits until it ends, without a
// time limit. The error is the OS error text of a failed start or wait.
[[nodiscard]] Result<ExitStatus> run_attached(const Command& command);

}  // namespace velto::computer::script
