#include "voice/voice.hpp"

namespace velto::voice {

// Placeholders until the voice subsystem lands; it fills these in.
void start(const AppHandle& /*app*/, std::optional<std::string> /*language*/) {}
void set_wake(const AppHandle& /*app*/, bool on) {
  WAKE_ON = on;
}
void restore(const AppHandle& /*app*/) {}

}  // namespace velto::voice
