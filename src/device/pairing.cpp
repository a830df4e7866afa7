#include "device/pairing.hpp"

namespace velto::device {

// Placeholders until the service client lands.
void complete_pairing(AppHandle /*app*/, std::string /*code*/, std::string /*verifier*/) {}
void disconnect(AppHandle /*app*/) {}

}  // namespace velto::device
