#pragma once
// Driving the program on a private X server as a user would: a packaged system tray host
// (trayer), real mouse clicks and key presses (xdotool), and reading the program's state on its
// main thread.
#include <filesystem>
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

// Runs xdotool on the display and waits for it, its output into `out` if one is named; its exit
// status.
inline int xdotool(const std::string& display, std::vector<std::string> args,
                   const std::filesystem::path& out = {}) {
  args.insert(args.begin(), "/usr/bin/xdotool");
  return run_child(std::move(args), {"DISPLAY=" + display},
                   {.cwd = {}, .in = {}, .out = out, .err = {}});
}

// A system tray host on the display (Debian's trayer), `width` pixels wide and one icon tall,
// ended with the test; its output goes to `log` if one is named, else nowhere. It stands at the
// bottom left, where the program's window (at the top left, with no window manager to move it)
// does not cover it. With no display it does not start.
class TrayHost {
 public:
  TrayHost(const std::string& display, int width, const std::filesystem::path& log = "/dev/null")
      : host_(
            display.empty()
                ? std::vector<std::string>{"/bin/false"}
                : std::vector<std::string>{"/usr/bin/trayer", "--edge", "bottom", "--align", "left",
                                           "--widthtype", "pixel", "--width", std::to_string(width),
                                           "--heighttype", "pixel", "--height", "32",
                                           "--SetDockType", "false", "--SetPartialStrut", "false"},
            {"DISPLAY=" + display}, {.cwd = {}, .in = {}, .out = log, .err = log}) {}

  bool started() const { return host_.started(); }

 private:
  RunningChild host_;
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
