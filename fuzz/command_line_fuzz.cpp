// A command line: JSON text read into a Command, both as the harness's line and as the answer
// to a poll (the command under "command", possibly inside the service's envelope), then what
// the harness and the poll loop do with the command or the parse error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "computer/command.hpp"
#include "device/service_client.hpp"
#include "util/json.hpp"

namespace {

using velto::computer::Command;
using velto::util::Json;

void use(const Json& value) {
  const auto command = Command::parse(value);
  if (!command) {
    (void)velto::util::to_json_text(Json{{"parseError", command.error()}});
    return;
  }
  const Command copy = *command;
  if (!(copy == *command)) __builtin_trap();
  (void)velto::util::to_json_text(Json{{"commandId", copy.id}, {"args", copy.args}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  auto value = velto::util::parse_json(line);
  if (!value) return 0;
  use(*value);
  const Json payload = velto::device::unwrap_data(std::move(*value));
  if (!payload.is_object()) return 0;
  if (const auto it = payload.find("command"); it != payload.end() && !it->is_null()) use(*it);
  return 0;
}
