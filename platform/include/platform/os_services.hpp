#pragma once
// The OS services behind platform::ax, workspace, windows, input and events, as a whole.
#include <expected>
#include <string>

namespace platform::os_services {

// Makes them ready before the program runs its loop. On this machine they are the simulated
// desktop, which loads the scene that VELTO_SIM_SCENE names; the error says why they cannot
// start (the scene cannot be read, is a folder, is not JSON or is not a scene).
[[nodiscard]] std::expected<void, std::string> start();

}  // namespace platform::os_services
