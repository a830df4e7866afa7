#pragma once
// How attribute values are written as text for the agent.
#include <string>
#include <string_view>

namespace velto::computer::macos {

// A number as text: whole numbers without a fraction (saturating at the signed 64-bit limits),
// others in the shortest plain decimal form that reads back as the same float, never with an
// exponent; inf, -inf and NaN.
std::string number_text(double value);

// More than 160 characters become the first 160 and "…".
std::string clip(std::string_view text);

}  // namespace velto::computer::macos
