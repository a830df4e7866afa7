#pragma once
// A descriptor that becomes readable when a child process ends, where the kernel has them.
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/unique_fd.hpp"

namespace platform::process {

// Invalid where the kernel has no pidfds (before Linux 5.3) or the process is gone.
inline UniqueFd open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return UniqueFd();
#endif
}

}  // namespace platform::process
