#pragma once
// Replies and request logging shared by the service's two listeners.
#include <httplib.h>

#include <functional>
#include <string>

#include "request_log.hpp"
#include "service_state.hpp"
#include "util/json.hpp"

namespace velto::devservice {

// A JSON body in the service's envelope: {"success":true,"data":...}.
void reply_data(httplib::Response& res, int status, const util::Json& data);
// The same, and `written` learns once the answer was written whether all of it reached the
// connection.
void reply_data(httplib::Response& res, int status, const util::Json& data,
                std::function<void(bool complete)> written);
// A refusal in the envelope: {"success":false,"error":"message"}.
void reply_error(httplib::Response& res, const ApiError& error);
// A plain JSON body, for the console.
void reply_json(httplib::Response& res, int status, const util::Json& body);

// The request body as a JSON object; none when it is not one.
std::optional<util::Json> json_object(const httplib::Request& req);
// The text member of an object; empty when missing or not text.
std::string text_of(const util::Json& object, const char* key);

// Before binding: a port in use is refused rather than shared (no SO_REUSEPORT), so a second
// service cannot silently take half of the first one's requests.
void refuse_shared_port(httplib::Server& server);

// Decides before routing whether a request is refused; true when it answered it.
using Gate = std::function<bool(const httplib::Request&, httplib::Response&)>;

// Whether a request stays out of the log.
using Unlogged = bool (*)(const httplib::Request&);

// Logs every request of the server as one line (but those `unlogged` names), refuses what the
// gate refuses, and serves the handlers from a pool large enough for many waiting long polls.
void prepare_server(httplib::Server& server, RequestLog& log, Gate gate = {},
                    Unlogged unlogged = nullptr);

}  // namespace velto::devservice
