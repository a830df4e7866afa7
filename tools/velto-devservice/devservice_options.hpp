#pragma once
// The development service's command line.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dev_service.hpp"

namespace velto::devservice {

// The exit status when a port cannot be bound, which scripts/run tells apart from other
// failures.
inline constexpr int kExitPortTaken = 3;

struct CommandLine {
  ServiceOptions service;
  std::optional<std::filesystem::path> ready_file;
  // Once the ports are taken, standard error goes to this file, made afresh.
  std::optional<std::filesystem::path> log_file;
  bool help = false;
};

// The ports default to those of the program's compiled-in settings when they name 127.0.0.1
// (velto-devservice links the development program's), else to any free port.
[[nodiscard]] std::expected<CommandLine, std::string> parse_command_line(
    const std::vector<std::string>& args);
std::string usage();

}  // namespace velto::devservice
