#include "util/temp_directory.hpp"

#include <cstdlib>

namespace velto::util {

std::filesystem::path temp_directory() {
  const char* named = std::getenv("TMPDIR");
  return named != nullptr && *named != '\0' ? std::filesystem::path(named)
                                            : std::filesystem::path("/tmp");
}

}  // namespace velto::util
