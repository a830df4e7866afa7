#include "web_app.hpp"

#include <algorithm>
#include <chrono>

#include "http_replies.hpp"
#include "secrets.hpp"
#include "util/url.hpp"
#include "web_pages.hpp"

namespace velto::devservice {
namespace {

using Request = httplib::Request;
using Response = httplib::Response;

void console_error(Response& res, const ApiError& error) {
  reply_json(res, error.status, {{"error", error.message}});
}

void html(Response& res, std::string_view page, int status = 200) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(std::string(page), "text/html; charset=utf-8");
}

std::string html_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

constexpr const char* kKeyNeeded =
    "The console needs its key: open the address that scripts/run (or velto-devservice) printed "
    "at this start (a new one at every start).";

// Whether the request carries the console's key in its header. A cookie would not do: the
// browser sends a cookie of 127.0.0.1 to every port of it, so to every other server there.
bool holds_console_key(const Request& req, std::string_view key) {
  return same_secret(req.get_header_value(kConsoleKeyHeader), key);
}

// Only this listener's own names are served (a page of another site that rebinds a name of its
// own to 127.0.0.1 gets nothing), the console's API answers only a request that carries its key
// (a browser's preflight, which asks whether a page of another origin may send the key's header,
// carries none and is refused, so the browser sends no such request), and the console's posts
// must be JSON from this origin, which a page of another site cannot send without the browser
// asking first.
Gate loopback_gate(int port, std::string console_key) {
  const std::string suffix = ":" + std::to_string(port);
  return
      [hosts = std::vector<std::string>{"127.0.0.1" + suffix, "localhost" + suffix},
       origins = std::vector<std::string>{"http://127.0.0.1" + suffix, "http://localhost" + suffix},
       console_key = std::move(console_key)](const Request& req, Response& res) {
        if (std::ranges::find(hosts, req.get_header_value("Host")) == hosts.end()) {
          console_error(res, {403, "Unknown host"});
          return true;
        }
        if (req.path.starts_with("/console/") && !holds_console_key(req, console_key)) {
          console_error(res, {403, kKeyNeeded});
          return true;
        }
        if (req.method != "POST") return false;
        if (!req.get_header_value("Content-Type").starts_with("application/json")) {
          console_error(res, {415, "Posts must be JSON"});
          return true;
        }
        if (req.has_header("Origin") &&
            std::ranges::find(origins, req.get_header_value("Origin")) == origins.end()) {
          console_error(res, {403, "Posts from other sites are refused"});
          return true;
        }
        return false;
      };
}

// The console page reads the computers, the log and its commands' states every few seconds;
// logged, those reads would bury the requests that matter.
bool console_read(const Request& req) {
  return req.method == "GET" && req.path.starts_with("/console/api/");
}

void sign_in_page(ServiceState& state, const Request& req, Response& res) {
  const std::string sign_in_state = req.get_param_value("state");
  if (sign_in_state.empty() || sign_in_state.size() > 512)
    return html(res, "<p>This sign-in link has no valid state.</p>", 400);
  auto code = state.issue_code(req.get_param_value("client"), req.get_param_value("challenge"));
  if (!code) return html(res, "<p>" + html_escaped(code.error().message) + "</p>", 400);
  // The developer is signed in at once. A page, not a redirect, hands the code back: it tells
  // what happens and keeps a button for a browser that opens the velto:// link only on a click.
  const std::string callback = "velto://auth/callback?code=" + util::form_urlencode(*code) +
                               "&state=" + util::form_urlencode(sign_in_state);
  constexpr std::string_view kSlot = "@CALLBACK@";
  std::string page(pages::hand_off());
  if (const auto at = page.find(kSlot); at != std::string::npos)
    page.replace(at, kSlot.size(), html_escaped(callback));
  html(res, page);
}

// The console: the page takes the key from its address (/console?key=KEY) into storage that
// only this origin can read, and drops it from the address. The page itself holds no secret,
// so it is served without the key (a reload has none); its API is what the key guards. No
// referrer carries the address on while it still holds the key.
void console_page(const Request&, Response& res) {
  res.set_header("Referrer-Policy", "no-referrer");
  html(res, pages::agents());
}

}  // namespace

void serve_web_app(httplib::Server& server, ServiceState& state, RequestLog& log, int port,
                   std::string console_key) {
  prepare_server(server, log, loopback_gate(port, std::move(console_key)), console_read);

  server.Get("/", [](const Request&, Response& res) { res.set_redirect("/agents"); });
  server.Get("/agents", [](const Request&, Response& res) { html(res, pages::agents()); });
  server.Get("/console", console_page);
  server.Get("/native-auth",
             [&state](const Request& req, Response& res) { sign_in_page(state, req, res); });
  server.Get("/native-auth/complete",
             [](const Request&, Response& res) { html(res, pages::complete()); });
  // Reached only outside the program, whose window acts on these paths instead of loading them.
  for (const char* path : {"/native-auth/start", "/native-voice/listen", "/native-voice/stop"})
    server.Get(path, [](const Request&, Response& res) { html(res, pages::bridge()); });

  server.Post("/web/api/session", [&state](const Request& req, Response& res) {
    const auto body = json_object(req);
    if (!body) return console_error(res, {400, "The body must be a JSON object"});
    auto tokens = state.exchange(text_of(*body, "code"), text_of(*body, "verifier"));
    if (!tokens) return console_error(res, tokens.error());
    reply_json(res, 200, {{"user", "Developer"}});
  });

  server.Get("/console/api/devices", [&state](const Request&, Response& res) {
    util::Json list = util::Json::array();
    for (const auto& device : state.devices()) list.push_back(to_json(device));
    reply_json(res, 200, list);
  });
  server.Get("/console/api/commands", [&state](const Request&, Response& res) {
    util::Json list = util::Json::array();
    for (const auto& command : state.commands()) list.push_back(to_json(command));
    reply_json(res, 200, list);
  });
  server.Get(R"(/console/api/commands/([^/]+))", [&state](const Request& req, Response& res) {
    int wait = 0;
    if (req.has_param("wait")) {
      try {
        wait = std::clamp(std::stoi(req.get_param_value("wait")), 0, 60);
      } catch (const std::exception&) {
        return console_error(res, {400, "wait must be a number of seconds"});
      }
    }
    // With "seen", the wait also ends as soon as the command's state is another than that one.
    const auto command = state.command(req.matches[1].str(), std::chrono::seconds(wait),
                                       req.get_param_value("seen"));
    if (!command) return console_error(res, {404, "Unknown command"});
    reply_json(res, 200, to_json(*command));
  });
  server.Post("/console/api/commands", [&state](const Request& req, Response& res) {
    const auto body = json_object(req);
    if (!body) return console_error(res, {400, "The body must be a JSON object"});
    std::optional<std::string> device;
    if (const std::string id = text_of(*body, "deviceId"); !id.empty()) device = id;
    const auto args = body->find("args");
    auto command = state.submit(text_of(*body, "action"),
                                args == body->end() ? util::Json(nullptr) : *args, device);
    if (!command) return console_error(res, command.error());
    reply_json(res, 201, to_json(*command));
  });
  server.Post("/console/api/expire-tokens", [&state](const Request&, Response& res) {
    state.expire_access_tokens();
    reply_json(res, 200, util::Json::object());
  });
  server.Get("/console/api/log",
             [&log](const Request&, Response& res) { reply_json(res, 200, log.lines()); });
}

}  // namespace velto::devservice
