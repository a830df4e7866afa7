#include "voice/macos.hpp"

namespace velto::voice::macos {

// Placeholder until the speech sessions land; they fill this in.
void stop() {}

}  // namespace velto::voice::macos
