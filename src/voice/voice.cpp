#include "voice/voice.hpp"

namespace velto::voice {

// Placeholder until the voice subsystem lands; it fills this in.
void start(const AppHandle& /*app*/, std::optional<std::string> /*language*/) {}

}  // namespace velto::voice
