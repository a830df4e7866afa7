#pragma once
// The main thread's queue, on which system services deliver their callbacks (as the Speech
// framework delivers recognition results on the main queue). The framework that runs the event
// loop serves it with its main-thread dispatch while the loop runs.
#include <functional>

namespace platform::main_queue {

using Dispatch = std::function<bool(std::function<void()>)>;

// Posts the job to the main thread; false when no event loop serves the queue.
bool post(std::function<void()> job);

// Called by a framework backend when its loop starts: its dispatch serves the queue.
void serve(const void* owner, Dispatch dispatch);
// Called when that loop ends; nothing when another loop serves the queue by now.
void stop_serving(const void* owner);

}  // namespace platform::main_queue
