#include "computer/bridge.hpp"

#include <chrono>

#include "computer/args.hpp"
#include "computer/macos/activate.hpp"
#include "computer/macos/frontmost.hpp"

namespace velto::computer {

void settle(std::uint64_t ms) {
  // A failed sleep is no reason to fail the command.
  runtime::sleep_blocking(std::chrono::milliseconds(ms));
}

Result<std::optional<std::string>> front_app(const AppHandle& app) {
  return on_main(app, [] { return macos::frontmost_app(); });
}

Result<std::optional<std::string>> app_or_front(const AppHandle& app, const util::Json& args) {
  if (auto named = str_arg(args, "app")) return std::string(*named);
  return front_app(app);
}

Result<std::string> target_app(const AppHandle& app, const util::Json& args) {
  auto target = app_or_front(app, args);
  if (!target) return std::unexpected(target.error());
  if (!*target) return std::unexpected(fail("No app is in front."));
  return std::move(**target);
}

Result<macos::RunningApp> running_app(const AppHandle& app, std::string_view name) {
  return on_main(app, [name] { return macos::running_app(name); });
}

}  // namespace velto::computer
