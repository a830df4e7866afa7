#pragma once
// The real framework on this machine: Qt 6 Widgets and WebEngine.
#include <memory>

#include "platform/framework.hpp"

namespace platform {

// Creates the framework; the Qt application itself is built when run() starts.
std::shared_ptr<Framework> make_qt_framework();

}  // namespace platform
