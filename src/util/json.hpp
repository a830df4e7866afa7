#pragma once
// JSON conventions of the system: nlohmann::json with sorted keys (its default object type),
// dumped so that invalid UTF-8 can never throw.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velto::util {

using Json = nlohmann::json;

// Compact text.
std::string to_json_text(const Json& value);
// Pretty-printed text, two-space indentation.
std::string to_pretty_json_text(const Json& value);
// Parses text; none when it is not JSON. Never throws.
std::optional<Json> parse_json(std::string_view text);

// Whether arrays and objects nest more than `levels` deep in the value ("[]" is one level, a
// number none). Walks without recursion, so that it can guard the recursive operations of
// nlohmann::json (copying, comparing, writing) against values that would overflow the stack.
bool nested_deeper_than(const Json& value, std::size_t levels);

}  // namespace velto::util
