#pragma once
// JSON conventions of the system: nlohmann::json with sorted keys (its default object type),
// dumped so that invalid UTF-8 can never throw.
#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velto::util {

using Json = nlohmann::json;

// The most levels that arrays and objects may nest in a JSON text read from outside ("[]" is one
// level, a number none). Copying, comparing and writing a value recurse once per level, so a
// deeper value could overflow the stack; no real text comes near it.
inline constexpr std::size_t kMaxJsonLevels = 128;

// Compact text.
std::string to_json_text(const Json& value);
// Pretty-printed text, two-space indentation.
std::string to_pretty_json_text(const Json& value);
// Parses text; never throws. Text nested deeper than kMaxJsonLevels is refused while it is read,
// before a deeper value exists. The error says why, to follow "is": "not JSON" or "nested deeper
// than 128 levels".
[[nodiscard]] std::expected<Json, std::string> parse_json(std::string_view text);

// Whether arrays and objects nest more than `levels` deep in the value ("[]" is one level, a
// number none). Walks without recursion, so that it can guard the recursive operations of
// nlohmann::json (copying, comparing, writing) against values that would overflow the stack.
bool nested_deeper_than(const Json& value, std::size_t levels);

// The member's text; none when the value is not an object or the member is missing or not text.
[[nodiscard]] std::optional<std::string> text_member(const Json& value, std::string_view key);

}  // namespace velto::util
