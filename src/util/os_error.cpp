#include "util/os_error.hpp"

#include <cstring>

namespace velto::util {

std::string os_error_text(int error_number) {
  char buf[256] = {};
  const char* text = strerror_r(error_number, buf, sizeof buf);  // GNU variant
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace velto::util
