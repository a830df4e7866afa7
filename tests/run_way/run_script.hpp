#pragma once
// scripts/run as a terminal runs it: in a process group of its own, ended as Ctrl+C ends it.
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.hpp"

namespace velto::testing_support {

// The console's address that scripts/run printed: its port and key.
struct PrintedConsole {
  int port = 0;
  std::string key;
};

// The console's address in what scripts/run printed, once its line is whole.
inline std::optional<PrintedConsole> printed_console(const std::string& out) {
  constexpr std::string_view kLine = "console (open it in your browser): http://127.0.0.1:";
  constexpr std::string_view kPath = "/console?key=";
  const auto at = out.find(kLine);
  const auto end = at == std::string::npos ? at : out.find('\n', at);
  if (end == std::string::npos) return std::nullopt;
  const std::string address = out.substr(at + kLine.size(), end - at - kLine.size());
  const auto path = address.find(kPath);
  if (path == std::string::npos) return std::nullopt;
  return PrintedConsole{std::atoi(address.c_str()), address.substr(path + kPath.size())};
}

class RunScript {
 public:
  // `argv` starts the script, either itself or through a program that ends by running it.
  RunScript(std::vector<std::string> argv, std::vector<std::string> env,
            const std::filesystem::path& out)
      : pid_(
            spawn_child(std::move(argv), std::move(env),
                        {.cwd = {}, .in = "/dev/null", .out = out, .err = out, .own_group = true})),
        group_(pid_) {}
  explicit RunScript(std::vector<std::string> env, const std::filesystem::path& out)
      : RunScript({"/bin/bash", VELTO_SOURCE_DIR "/scripts/run"}, std::move(env), out) {}
  ~RunScript() { interrupt(); }
  RunScript(const RunScript&) = delete;
  RunScript& operator=(const RunScript&) = delete;

  bool started() const { return group_ > 0; }
  pid_t pid() const { return group_; }
  // Whether the script still runs; one that has ended is waited for.
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return false;
  }
  // SIGINT to the whole group, as the terminal sends it; the script's exit status.
  int interrupt() {
    if (group_ > 0) ::kill(-group_, SIGINT);
    group_ = -1;
    if (pid_ <= 0) return status_;
    status_ = wait_child(pid_);
    pid_ = -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;    // the script while it has not been waited for
  pid_t group_ = -1;  // its group, which may outlive it, until it is interrupted
  int status_ = -1;
};

}  // namespace velto::testing_support
