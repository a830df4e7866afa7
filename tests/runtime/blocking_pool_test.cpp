#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "runtime/runtime.hpp"

namespace velto::runtime {
namespace {

// Fulfils its promise when destroyed: the pool drops a job's function only once it has run.
struct Released {
  std::promise<void> done;
  ~Released() { done.set_value(); }
};

TEST(BlockingPool, AJobNeverWaitsBehindAnotherOne) {
  // One worker that has finished its job and is idle again.
  auto released = std::make_shared<Released>();
  auto freed = released->done.get_future();
  post_blocking([r = std::move(released)] {});
  freed.get();

  // The first job waits for the second one, posted right after it. Sharing one worker, the
  // second would only start after the first: the first gives up waiting and says so.
  std::promise<void> second_started;
  auto first = spawn_blocking([started = second_started.get_future()] {
    return started.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  });
  auto second = spawn_blocking([&] { second_started.set_value(); });
  EXPECT_TRUE(first.get()) << "the second job waited behind the first";
  second.get();
}

}  // namespace
}  // namespace velto::runtime
