#pragma once
// Voice control: the entry points through which the shell starts dictation.
#include <optional>
#include <string>

#include "platform/app_handle.hpp"

namespace velto::voice {

// Starts dictation in the language the web app asked for, or in the last one when none.
void start(const AppHandle& app, std::optional<std::string> language);

}  // namespace velto::voice
