#include "config/build_settings.hpp"

namespace velto::config {

// Constant-initialized, so that other units' static initializers may read them.
constinit const std::string_view kVersion = VELTO_VERSION;
constinit const std::string_view kIdentifier = VELTO_IDENTIFIER;
constinit const std::string_view kUpdateHost = VELTO_UPDATE_HOST;
constinit const std::string_view kApiHost = VELTO_API_HOST;
constinit const std::string_view kWebOrigin = VELTO_WEB_ORIGIN;

}  // namespace velto::config
