#pragma once
// Command: one command from the service, read from the JSON value it sends.
#include <cstdint>
#include <expected>
#include <string>

#include "util/json.hpp"

namespace velto::computer {

struct Command {
  std::string id;
  std::string action;
  util::Json args;              // null when absent; any JSON value
  std::string requester;        // empty when absent
  std::int64_t expires_at = 0;  // "expiresAt": milliseconds since the Unix epoch

  // Reads an object with the keys id, action, args, requester and expiresAt, or an array of
  // exactly those five in that order. The error text names the problem.
  [[nodiscard]] static std::expected<Command, std::string> parse(const util::Json& value);

  bool operator==(const Command&) const = default;
};

}  // namespace velto::computer
