#include "device_api.hpp"

#include <openssl/ssl.h>
#include <poll.h>

#include "http_replies.hpp"

namespace velto::devservice {
namespace {

constexpr const char* kBase = "/api/v1";

// The token of an "Authorization: Bearer <token>" header; empty without one.
std::string bearer_of(const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  constexpr std::string_view scheme = "Bearer ";
  if (header.size() <= scheme.size()) return {};
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(header[i])) !=
        std::tolower(static_cast<unsigned char>(scheme[i])))
      return {};
  return header.substr(scheme.size());
}

void reply_tokens(httplib::Response& res, const Tokens& tokens) {
  reply_data(res, 200,
             {{"accessToken", tokens.access_token},
              {"refreshToken", tokens.refresh_token},
              {"expiresIn", tokens.expires_in.count()}});
}

const ApiError kNotJson{400, "The body must be a JSON object"};

// Whether the client of a poll still waits for its answer on the TLS connection it came on. A
// waiting client sends nothing more, so anything to read there (the end of the stream, or TLS's
// closing alert, which TLS 1.3 encrypts like data) or an error means that it went away.
bool still_waiting(const httplib::Request& req) {
  const int fd = req.ssl ? SSL_get_fd(req.ssl) : -1;
  if (fd < 0) return true;
  pollfd connection{fd, POLLIN | POLLRDHUP, 0};
  return ::poll(&connection, 1, 0) <= 0;
}

}  // namespace

void serve_device_api(httplib::Server& server, ServiceState& state, const std::string& origin) {
  const std::string base = kBase;

  server.Post(base + "/auth/native/exchange", [&state](const auto& req, auto& res) {
    const auto body = json_object(req);
    if (!body) return reply_error(res, kNotJson);
    auto tokens = state.exchange(text_of(*body, "code"), text_of(*body, "verifier"));
    if (!tokens) return reply_error(res, tokens.error());
    reply_tokens(res, *tokens);
  });

  server.Post(base + "/auth/refresh", [&state](const auto& req, auto& res) {
    const auto body = json_object(req);
    if (!body) return reply_error(res, kNotJson);
    auto tokens = state.refresh(text_of(*body, "refreshToken"));
    if (!tokens) return reply_error(res, tokens.error());
    reply_tokens(res, *tokens);
  });

  server.Post(base + "/devices", [&state](const auto& req, auto& res) {
    const auto body = json_object(req);
    if (!body) return reply_error(res, kNotJson);
    DeviceInfo info{text_of(*body, "deviceId"), text_of(*body, "name"), text_of(*body, "platform"),
                    text_of(*body, "appVersion")};
    const std::string id = info.id;
    if (auto done = state.register_device(bearer_of(req), std::move(info)); !done)
      return reply_error(res, done.error());
    reply_data(res, 201, {{"deviceId", id}});
  });

  server.Post(base + R"(/devices/([^/]+)/poll)", [&state](const auto& req, auto& res) {
    const std::string device = req.matches[1].str();
    auto command = state.poll(bearer_of(req), device, [&req] { return still_waiting(req); });
    if (!command) return reply_error(res, command.error());
    if (command->is_null()) return reply_data(res, 200, {{"command", nullptr}});
    // A command whose answer did not reach the connection waits for the next poll.
    reply_data(res, 200, {{"command", *command}},
               [&state, device, id = command->value("id", "")](bool complete) {
                 if (!complete) state.hand_back(device, id);
               });
  });

  server.Post(base + R"(/devices/([^/]+)/results)", [&state](const auto& req, auto& res) {
    const auto body = json_object(req);
    if (!body) return reply_error(res, kNotJson);
    if (auto done = state.post_result(bearer_of(req), req.matches[1].str(), *body); !done)
      return reply_error(res, done.error());
    reply_data(res, 200, util::Json::object());
  });

  server.Delete(base + R"(/devices/([^/]+))", [&state](const auto& req, auto& res) {
    if (auto done = state.unregister(bearer_of(req), req.matches[1].str()); !done)
      return reply_error(res, done.error());
    res.status = 204;
  });

  // The running version: nothing newer is offered, so the program's update check ends quietly.
  server.Get("/desktop/latest.json", [origin](const auto&, auto& res) {
    reply_json(res, 200,
               {{"version", VELTO_VERSION},
                {"url", origin + "/desktop/velto-desktop"},
                {"signature", "none: this service offers no newer version"}});
  });
}

}  // namespace velto::devservice
