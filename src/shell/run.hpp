#pragma once

namespace velto {

// Builds and runs the program on this OS's framework. Never returns: the process ends with the
// event loop's exit status, or with a start-up failure.
[[noreturn]] void run();

}  // namespace velto
