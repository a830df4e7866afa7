// The one pause on the blocking pool, in a unit of its own: it sleeps on the platform clock,
// which builds of the parsers alone (the fuzz targets) do not link.
#include "platform/clock.hpp"
#include "runtime/runtime.hpp"

namespace velto::runtime {

void sleep_blocking(std::chrono::milliseconds length) {
  auto slept = spawn_blocking([length] { platform::clock::sleep_for(length); });
  try {
    slept.get();
  } catch (...) {
    // A pause whose job failed is over.
  }
}

}  // namespace velto::runtime
