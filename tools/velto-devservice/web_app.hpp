#pragma once
// The minimal web app on the plain-HTTP loopback listener: the page the program shows (the
// bridge links, the voice object, the operator console), the sign-in page that hands the code
// back through the velto:// link, the completion page of a web sign-in, and the console's API.
#include <httplib.h>

#include <string>

#include "request_log.hpp"
#include "service_state.hpp"

namespace velto::devservice {

// `port` is the listener's own: requests must name it in their Host header, and posts from a
// page must come from its origin.
void serve_web_app(httplib::Server& server, ServiceState& state, RequestLog& log, int port);

}  // namespace velto::devservice
