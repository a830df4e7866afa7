// On Linux the desktop's own launchers stand in for macOS's "open": xdg-open for web addresses
// and paths, gtk-launch for apps (an app is named by its desktop entry, e.g. "firefox"). The
// command "open" itself is never used: on Debian it can be openvt, which has nothing to do with
// opening files.
//
// VELTO_OPENER names a program that takes macOS's arguments instead ("-a NAME", or the target
// alone); tests and the command harness point it at a stand-in.
#include "platform/opener.hpp"

#include <cstdlib>
#include <future>
#include <memory>
#include <system_error>
#include <utility>

namespace platform::opener {
namespace {

const char* replacement() {
  const char* value = std::getenv("VELTO_OPENER");
  return value != nullptr && *value != '\0' ? value : nullptr;
}

Invocation for_target(std::string_view target) {
  if (const char* program = replacement()) return {program, {std::string(target)}};
  return {"xdg-open", {std::string(target)}};
}

// What the opener's wait gave, as launch tells it.
Launched outcome(const std::string& program, const process::Waited& status) {
  if (!status)
    return std::unexpected(program + ": " + std::system_category().message(status.error()));
  // Still running: the opener runs the app in the foreground, and the app has started.
  if (!*status) return {};
  const process::ExitStatus ended = **status;
  if (ended.success()) return {};
  if (ended.exited)
    return std::unexpected(program + " ended with exit status " + std::to_string(ended.value));
  return std::unexpected(program + " was ended by signal " + std::to_string(ended.value));
}

}  // namespace

Invocation for_app(std::string_view name) {
  if (const char* program = replacement()) return {program, {"-a", std::string(name)}};
  // "--" ends gtk-launch's options, so a name that starts with "-" is still taken as a name.
  return {"gtk-launch", {"--", std::string(name)}};
}

Invocation for_url(std::string_view url) {
  return for_target(url);
}

Invocation for_path(std::string_view path) {
  return for_target(path);
}

void launch_then(const Invocation& invocation, std::function<void(Launched)> done) {
  using process::Child;
  auto child = Child::start(invocation, Child::Streams::launch);
  if (!child) {
    done(std::unexpected("cannot start " + invocation.program + ": " +
                         std::system_category().message(child.error())));
    return;
  }
  process::wait_for_then(std::move(*child), kLaunchWait,
                         [program = invocation.program, done = std::move(done)](
                             process::Waited status) { done(outcome(program, status)); });
}

Launched launch(const Invocation& invocation) {
  // The promise lives with the callback, so that setting it never outlives it.
  auto launched = std::make_shared<std::promise<Launched>>();
  auto outcome = launched->get_future();
  launch_then(invocation, [launched](Launched result) { launched->set_value(std::move(result)); });
  return outcome.get();
}

}  // namespace platform::opener
