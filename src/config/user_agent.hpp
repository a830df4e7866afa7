#pragma once
// The user agent of the program's own HTTP requests, to the service's device API and to the
// update endpoint: "VeltoApp/desktop " and the program's version.
#include <string>

#include "config/build_settings.hpp"

namespace velto::config {

inline std::string user_agent() {
  return "VeltoApp/desktop " + std::string(kVersion);
}

}  // namespace velto::config
