#pragma once
// The minimal web app on the plain-HTTP loopback listener: the page the program shows (the
// bridge links, the voice object, the operator console), the sign-in page that hands the code
// back through the velto:// link, the completion page of a web sign-in, and the console's API.
// The console's API answers only those who hold its key, as every process of the computer can
// reach the listener; the rest (the console's page among it, which holds no secret) is open to
// them.
#include <httplib.h>

#include <string>

#include "request_log.hpp"
#include "service_state.hpp"

namespace velto::devservice {

// The console's key: every request under /console/ must carry it in this header. The page
// opened at the console's address (/console?key=KEY) takes the key from there and sends it; a
// page of another origin cannot send the header, as the browser asks first and is refused.
inline constexpr const char* kConsoleKeyHeader = "Velto-Console-Key";

// `port` is the listener's own: requests must name it in their Host header, and posts from a
// page must come from its origin. `console_key` is the secret of the console's address.
void serve_web_app(httplib::Server& server, ServiceState& state, RequestLog& log, int port,
                   std::string console_key);

}  // namespace velto::devservice
