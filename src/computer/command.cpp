#include "computer/command.hpp"

#include <limits>
#include <optional>
#include <string_view>

#include "util/quoted.hpp"

namespace velto::computer {
namespace {

using util::Json;
using Error = std::unexpected<std::string>;

// The offending value as it would be written, shortened so that a huge value stays readable.
std::string shown(const Json& value) {
  return util::quoted(util::to_json_text(value));
}

Error wrong_type(std::string_view key, const Json& value, std::string_view expected) {
  return Error("invalid command: \"" + std::string(key) + "\" is " + shown(value) + ", expected " +
               std::string(expected));
}

[[nodiscard]] std::expected<std::string, std::string> read_string(std::string_view key,
                                                                  const Json& value) {
  if (!value.is_string()) return wrong_type(key, value, "a string");
  return value.get<std::string>();
}

[[nodiscard]] std::expected<std::int64_t, std::string> read_i64(std::string_view key,
                                                                const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    return value.get<std::int64_t>();
  }
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(u);
    }
  }
  // Fractions, numbers beyond the 64-bit range (read as floats), texts, null, ...
  return wrong_type(key, value, "a signed 64-bit integer");
}

// The five parts of a command, each present or not, checked by the same rules in both forms.
struct Parts {
  const Json* id = nullptr;
  const Json* action = nullptr;
  const Json* args = nullptr;
  const Json* requester = nullptr;
  const Json* expires_at = nullptr;
};

[[nodiscard]] std::expected<Command, std::string> build(const Parts& parts) {
  for (const auto& [key, part] :
       {std::pair{"id", parts.id}, std::pair{"action", parts.action}, std::pair{"args", parts.args},
        std::pair{"requester", parts.requester}, std::pair{"expiresAt", parts.expires_at}}) {
    // A value from any caller: deeper ones are refused before they are copied or written out,
    // both of which recurse once per level.
    if (part && util::nested_deeper_than(*part, util::kMaxJsonLevels)) {
      return Error("invalid command: \"" + std::string(key) + "\" is nested deeper than " +
                   std::to_string(util::kMaxJsonLevels) + " levels");
    }
  }
  if (!parts.id) return Error("invalid command: missing key \"id\"");
  if (!parts.action) return Error("invalid command: missing key \"action\"");
  if (!parts.expires_at) return Error("invalid command: missing key \"expiresAt\"");
  Command command;
  auto id = read_string("id", *parts.id);
  if (!id) return Error(id.error());
  command.id = std::move(*id);
  auto action = read_string("action", *parts.action);
  if (!action) return Error(action.error());
  command.action = std::move(*action);
  if (parts.args) command.args = *parts.args;
  if (parts.requester) {
    auto requester = read_string("requester", *parts.requester);
    if (!requester) return Error(requester.error());
    command.requester = std::move(*requester);
  }
  auto expires_at = read_i64("expiresAt", *parts.expires_at);
  if (!expires_at) return Error(expires_at.error());
  command.expires_at = *expires_at;
  return command;
}

const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::expected<Command, std::string> Command::parse(const Json& value) {
  if (value.is_object()) {
    return build({member(value, "id"), member(value, "action"), member(value, "args"),
                  member(value, "requester"), member(value, "expiresAt")});
  }
  if (value.is_array()) {
    if (value.size() != 5) {
      return Error("invalid command: an array of " + std::to_string(value.size()) +
                   " elements, expected 5");
    }
    return build({&value[0], &value[1], &value[2], &value[3], &value[4]});
  }
  return Error("invalid command: " + shown(value) + ", expected a command object or array");
}

}  // namespace velto::computer
