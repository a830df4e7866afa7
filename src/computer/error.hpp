#pragma once
// ComputerError: the failure of one action, and the result type of Computer use.
#include <expected>
#include <optional>
#include <string>

#include "util/json.hpp"

namespace velto::computer {

struct ComputerError {
  std::string message;              // the text for the agent; for a coded error the code itself
  std::optional<std::string> code;  // "DENIED", "PAUSED", ... or none

  // An error without a code carrying a whole sentence for the agent.
  static ComputerError message_only(std::string text) { return {std::move(text), std::nullopt}; }
  // A coded error: the code is its message too.
  static ComputerError coded(std::string code) { return {code, code}; }

  bool operator==(const ComputerError&) const = default;
};

// The error of an action that failed with a whole sentence for the agent.
inline ComputerError fail(std::string text) {
  return ComputerError::message_only(std::move(text));
}

template <class T>
using Result = std::expected<T, ComputerError>;
using JsonResult = Result<util::Json>;

}  // namespace velto::computer
