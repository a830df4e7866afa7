#pragma once
// Lenient readers of a command's arguments and the drag path reader.
// A missing argument, one of the wrong JSON type, and every argument of arguments that are not
// a JSON object all read as absent; the dispatcher decides what absence means.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "computer/error.hpp"
#include "util/json.hpp"

namespace velto::computer {

// The value under `key` when `args` is an object holding it, else null.
const util::Json* arg(const util::Json& args, std::string_view key);

// A JSON string that is not empty or white space only, exactly as sent (never trimmed).
std::optional<std::string_view> str_arg(const util::Json& args, std::string_view key);
// A JSON string of any content, the empty text included.
std::optional<std::string_view> any_str_arg(const util::Json& args, std::string_view key);
// Any JSON number as a 64-bit float (integers converted to the nearest float).
std::optional<double> num_arg(const util::Json& args, std::string_view key);
// The JSON boolean; anything else is false.
bool flag_arg(const util::Json& args, std::string_view key);

// `ref`: none when absent or not a JSON number. A number that is not a whole number from 1 to
// 4294967295 names no element of any snapshot and is refused with kNotARef, never rounded or
// clamped into another element's number.
[[nodiscard]] Result<std::optional<std::uint32_t>> ref_arg(const util::Json& args);
inline constexpr const char* kNotARef = "ref must be a whole number from 1 to 4294967295.";
// True only for `button` exactly "right".
bool button_is_right(const util::Json& args);

// One point of a drag path, in screenshot pixels.
struct ScreenPixel {
  double x = 0;
  double y = 0;
  bool operator==(const ScreenPixel&) const = default;
};
// `path`: an array of at most 500 [x, y] pairs of numbers.
[[nodiscard]] Result<std::vector<ScreenPixel>> points_arg(const util::Json& args);

}  // namespace velto::computer
