#pragma once
#include <string>

namespace velto::util {

// The shortest plain decimal text that reads back as the same double, never in exponent
// notation (0.5, 3, 1e300 written out in full); infinities and not-a-number as "inf", "-inf"
// and "NaN".
std::string decimal_text(double value);

}  // namespace velto::util
