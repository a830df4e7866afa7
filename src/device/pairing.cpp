#include "device/pairing.hpp"

namespace velto::device {

// Placeholder until the device link lands; it fills this in.
void complete_pairing(AppHandle /*app*/, std::string /*code*/, std::string /*verifier*/) {}

}  // namespace velto::device
