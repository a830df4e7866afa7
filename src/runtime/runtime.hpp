#pragma once
// The task runtime: tasks are threads of their own; blocking work runs on an elastic pool.
// "Awaiting" a job is blocking the task's thread on its future.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace velto::runtime {

// Starts a task on a thread of its own. Tasks are never joined; they end with the process.
void spawn(std::function<void()> task);

// Hands a job to the blocking pool, which grows a worker whenever none is idle.
void post_blocking(std::function<void()> job);

// Runs a job on the blocking pool. A job that throws ends as a failed future.
template <class F>
auto spawn_blocking(F job) -> std::future<std::invoke_result_t<F>> {
  using T = std::invoke_result_t<F>;
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(job));
  std::future<T> result = task->get_future();
  post_blocking([task] { (*task)(); });
  return result;
}

// Sleeps that long on the blocking pool, on the platform clock (which tests may replace), and
// waits for it; a job that fails ends the pause.
void sleep_blocking(std::chrono::milliseconds length);

// The text of a failed future's exception: what() of a std::exception, else a generic text.
std::string failure_text(const std::exception_ptr& error);

}  // namespace velto::runtime
