#pragma once
// Moving work off a command's task: main-thread steps (accessibility and input) and jobs of
// the blocking pool. A command's task awaits both by blocking its own thread on a future; the
// main thread never waits for a task.
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "computer/error.hpp"
#include "computer/macos/apps.hpp"
#include "runtime/app_handle.hpp"
#include "runtime/runtime.hpp"
#include "util/json.hpp"

namespace velto::computer {

// The text of a main-thread result that will never come: its job was dropped unrun.
inline constexpr const char* kClosedChannel = "receiving on a closed channel";

namespace detail {

// A job's result as the bridge hands it back: a job that already answers with a Result passes
// through unchanged; any other value (or nothing) is wrapped.
template <class R>
struct Bridged {
  using type = Result<R>;
};
template <class T>
struct Bridged<Result<T>> {
  using type = Result<T>;
};

// Runs the job and turns its result into the bridged form.
template <class R, class F>
typename Bridged<R>::type wrap_call(F& job) {
  if constexpr (std::is_void_v<R>) {
    job();
    return {};
  } else {
    return job();
  }
}

// Waits for a future; a broken promise reads as the closed channel, any other failure as its
// text.
template <class R>
typename Bridged<R>::type await(std::future<R>& future) {
  using Out = typename Bridged<R>::type;
  try {
    if constexpr (std::is_void_v<R>) {
      future.get();
      return Out{};
    } else {
      return Out(future.get());
    }
  } catch (const std::future_error& e) {
    if (e.code() == std::future_errc::broken_promise) {
      return std::unexpected(ComputerError::message_only(kClosedChannel));
    }
    return std::unexpected(ComputerError::message_only(e.what()));
  } catch (...) {
    return std::unexpected(
        ComputerError::message_only(runtime::failure_text(std::current_exception())));
  }
}

}  // namespace detail

template <class R>
using BridgeResult = typename detail::Bridged<R>::type;

// Runs the job on the main thread and waits for its result. A refused post gives the
// framework's error text; a job dropped unrun gives "receiving on a closed channel"; a job that
// throws gives its text. Called on the main thread itself, the job simply runs there.
template <class F>
[[nodiscard]] auto on_main(const AppHandle& app, F job) -> BridgeResult<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  if (app.framework().on_main_thread()) {
    try {
      return detail::wrap_call<R>(job);
    } catch (...) {
      return std::unexpected(
          ComputerError::message_only(runtime::failure_text(std::current_exception())));
    }
  }
  // The promise lives only inside the posted job, so destroying that job unrun breaks it.
  auto sender = std::make_shared<std::promise<R>>();
  std::future<R> receiver = sender->get_future();
  auto shared_job = std::make_shared<F>(std::move(job));
  const bool posted = app.run_on_main([sender = std::move(sender), shared_job] {
    try {
      if constexpr (std::is_void_v<R>) {
        (*shared_job)();
        sender->set_value();
      } else {
        sender->set_value((*shared_job)());
      }
    } catch (...) {
      sender->set_exception(std::current_exception());
    }
  });
  if (!posted) {
    return std::unexpected(ComputerError::message_only(app.framework().post_error_text()));
  }
  return detail::await(receiver);
}

// Runs the job on the blocking pool and waits for it. The job's own value or error passes
// through; a job that throws gives its text.
template <class F>
[[nodiscard]] auto blocking(F job) -> BridgeResult<std::invoke_result_t<F&>> {
  auto future = runtime::spawn_blocking(std::move(job));
  return detail::await(future);
}

// Sleeps `ms` milliseconds on the blocking pool and waits for it (runtime::sleep_blocking).
void settle(std::uint64_t ms);

// The name of the app in front, read on the main thread; none when no app is in front.
[[nodiscard]] Result<std::optional<std::string>> front_app(const AppHandle& app);

// The app named by the `app` argument, else the app in front; none when neither.
[[nodiscard]] Result<std::optional<std::string>> app_or_front(const AppHandle& app,
                                                              const util::Json& args);
// The same, with "No app is in front." when neither.
[[nodiscard]] Result<std::string> target_app(const AppHandle& app, const util::Json& args);

// The running app that `name` finds, looked up on the main thread before the approval is asked,
// so that the approval asked for is that of the app the action will touch; "App "{}" is not
// running." when none does.
[[nodiscard]] Result<macos::RunningApp> running_app(const AppHandle& app, std::string_view name);

}  // namespace velto::computer
