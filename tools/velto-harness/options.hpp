#pragma once
// The harness's command line.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velto::harness {

// The label that makes every dialog fail to show.
inline constexpr const char* kFailAnswer = "fail";

struct Options {
  std::optional<std::filesystem::path> scene;
  std::string answer = "Allow for now";
  std::optional<std::filesystem::path> state_out;
  bool help = false;
};

// Reads the arguments after the program name; the error says what is wrong.
[[nodiscard]] std::expected<Options, std::string> parse_options(
    const std::vector<std::string>& args);

// The --help text.
std::string usage();

}  // namespace velto::harness
