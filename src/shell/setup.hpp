#pragma once
// The setup step, run once on the main thread when the event loop is ready.
#include "platform/framework.hpp"
#include "runtime/app_handle.hpp"

namespace velto {

// The setup step: runs every step of the setup in order; the first error ends it.
[[nodiscard]] platform::Status setup(const AppHandle& app);

}  // namespace velto
