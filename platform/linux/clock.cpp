#include "platform/clock.hpp"

#include <mutex>
#include <system_error>
#include <thread>

namespace platform::clock {
namespace {

std::mutex& source_mutex() {
  static std::mutex mutex;
  return mutex;
}

Source& current() {
  static Source source = system_source();
  return source;
}

Source copy_source() {
  std::lock_guard lock(source_mutex());
  return current();
}

}  // namespace

Source system_source() {
  return {
      [] { return std::chrono::steady_clock::now(); },
      [](Duration duration) { std::this_thread::sleep_for(duration); },
      [](std::function<void()> body) -> std::expected<void, std::string> {
        try {
          std::thread(std::move(body)).detach();
          return {};
        } catch (const std::system_error& e) {
          return std::unexpected(std::string(e.what()));
        }
      },
  };
}

Source set_source(Source source) {
  std::lock_guard lock(source_mutex());
  std::swap(current(), source);
  return source;
}

Instant now() {
  return copy_source().now();
}

void sleep_for(Duration duration) {
  copy_source().sleep_for(duration);
}

std::expected<void, std::string> start_thread(std::function<void()> body) {
  return copy_source().start_thread(std::move(body));
}

}  // namespace platform::clock
