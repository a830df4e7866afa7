#include "http_replies.hpp"

#include <chrono>
#include <memory>

namespace velto::devservice {
namespace {

// When the request being served on this thread arrived.
thread_local std::chrono::steady_clock::time_point request_started;

}  // namespace

void reply_data(httplib::Response& res, int status, const util::Json& data) {
  reply_json(res, status, {{"success", true}, {"data", data}});
}

void reply_data(httplib::Response& res, int status, const util::Json& data,
                std::function<void(bool complete)> written) {
  auto body =
      std::make_shared<const std::string>(util::to_json_text({{"success", true}, {"data", data}}));
  res.status = status;
  res.set_content_provider(
      body->size(), "application/json",
      [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(body->data() + offset, length);
      },
      std::move(written));
}

void reply_error(httplib::Response& res, const ApiError& error) {
  reply_json(res, error.status, {{"success", false}, {"error", error.message}});
}

void reply_json(httplib::Response& res, int status, const util::Json& body) {
  res.status = status;
  res.set_content(util::to_json_text(body), "application/json");
}

std::optional<util::Json> json_object(const httplib::Request& req) {
  auto value = util::parse_json(req.body);
  if (!value || !value->is_object()) return std::nullopt;
  return std::move(*value);
}

std::string text_of(const util::Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void refuse_shared_port(httplib::Server& server) {
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

void prepare_server(httplib::Server& server, RequestLog& log, Gate gate, Unlogged unlogged) {
  // The server owns and deletes its task queue.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  server.set_pre_routing_handler(
      [gate = std::move(gate)](const httplib::Request& req, httplib::Response& res) {
        request_started = std::chrono::steady_clock::now();
        return gate && gate(req, res) ? httplib::Server::HandlerResponse::Handled
                                      : httplib::Server::HandlerResponse::Unhandled;
      });
  server.set_logger([&log, unlogged](const httplib::Request& req, const httplib::Response& res) {
    if (unlogged && unlogged(req)) return;
    const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - request_started);
    // The path only: queries carry sign-in values, and headers carry tokens.
    log.add(req.method + " " + req.path + " " + std::to_string(res.status) + " (" +
            std::to_string(taken.count()) + " ms)");
  });
}

}  // namespace velto::devservice
