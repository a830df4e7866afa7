#pragma once
// The result handlers of the two kinds of session, bound to the application and the session
// number; called on the main queue.
#include <cstdint>

#include "platform/speech.hpp"
#include "runtime/app_handle.hpp"

namespace velto::voice::macos {

platform::speech::ResultHandler dictation_result_handler(const AppHandle& app, std::uint64_t id);
platform::speech::ResultHandler wake_result_handler(const AppHandle& app, std::uint64_t id);

}  // namespace velto::voice::macos
