#pragma once
// The device API under "/api/v1" (code exchange, registration, long poll, results, token
// renewal, unregistering) and the update manifest, on the HTTPS listener.
#include <httplib.h>

#include <string>

#include "service_state.hpp"

namespace velto::devservice {

// `origin` is the listener's own "https://127.0.0.1:<port>", for the manifest's download URL.
void serve_device_api(httplib::Server& server, ServiceState& state, const std::string& origin);

}  // namespace velto::devservice
