#pragma once
// Driving the program on a private X server as a user would: a packaged system tray host
// (trayer), real mouse clicks and key presses (xdotool), and reading the program's state on its
// main thread.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/app_handle.hpp"
#include "support/child_process.hpp"
#include "support/eventually.hpp"

namespace velto::testing_support {

// Runs xdotool on the display and waits for it; its exit status.
inline int xdotool(const std::string& display, std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/xdotool");
  return run_child(std::move(args), {"DISPLAY=" + display});
}

// A system tray host on the display (Debian's trayer), ended with the test. It stands at the
// bottom edge, where the program's window (at the top left, with no window manager to move it)
// does not cover it.
class TrayHost {
 public:
  explicit TrayHost(const std::string& display) {
    std::vector<std::string> argv{"/usr/bin/trayer",
                                  "--edge",
                                  "bottom",
                                  "--align",
                                  "left",
                                  "--widthtype",
                                  "pixel",
                                  "--width",
                                  "64",
                                  "--heighttype",
                                  "pixel",
                                  "--height",
                                  "32",
                                  "--SetDockType",
                                  "false",
                                  "--SetPartialStrut",
                                  "false"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::string env_display = "DISPLAY=" + display;
    char* envp[] = {env_display.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TrayHost() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// Runs the job on the program's main thread and waits for its value; none when the loop is
// gone.
template <class F>
auto on_main(const AppHandle& app, F job) -> std::optional<std::invoke_result_t<F>> {
  using T = std::invoke_result_t<F>;
  auto promise = std::make_shared<std::promise<T>>();
  auto result = promise->get_future();
  if (!app.run_on_main([promise, job] { promise->set_value(job()); })) return std::nullopt;
  try {
    return result.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

}  // namespace velto::testing_support
