#include "devservice_options.hpp"

#include <charconv>
#include <cstdlib>

#include "config/build_settings.hpp"
#include "util/url.hpp"

namespace velto::devservice {
namespace {

// The port of a compiled-in loopback address ("http://127.0.0.1:47100", "127.0.0.1:47101").
int loopback_port(std::string_view address) {
  const auto url = util::parse_url(address.find("://") == std::string_view::npos
                                       ? "https://" + std::string(address)
                                       : std::string(address));
  return url && url->host == "127.0.0.1" && url->port ? *url->port : 0;
}

std::optional<long> number(const std::string& text, long low, long high) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

std::filesystem::path default_data_dir() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
    return std::filesystem::path(data) / "velto-devservice";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local/share/velto-devservice";
}

}  // namespace

std::expected<CommandLine, std::string> parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  line.service.api_port = loopback_port(config::kApiHost);
  line.service.web_port = loopback_port(config::kWebOrigin);
  line.service.data_dir = default_data_dir();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      line.help = true;
      continue;
    }
    if (i + 1 >= args.size()) return std::unexpected("unknown option or missing value: " + arg);
    const std::string& value = args[++i];
    if (arg == "--api-port" || arg == "--web-port") {
      const auto port = number(value, 0, 65535);
      if (!port) return std::unexpected(arg + " must be a port number");
      (arg == "--api-port" ? line.service.api_port : line.service.web_port) =
          static_cast<int>(*port);
    } else if (arg == "--token-lifetime" || arg == "--poll-wait") {
      const auto seconds = number(value, 1, 24 * 3600);
      if (!seconds) return std::unexpected(arg + " must be a number of seconds");
      (arg == "--token-lifetime" ? line.service.state.token_lifetime
                                 : line.service.state.poll_wait) = std::chrono::seconds(*seconds);
    } else if (arg == "--data-dir") {
      line.service.data_dir = value;
    } else if (arg == "--ready-file") {
      line.ready_file = value;
    } else if (arg == "--log-file") {
      line.log_file = value;
    } else {
      return std::unexpected("unknown option " + arg);
    }
  }
  return line;
}

std::string usage() {
  return R"(Usage: velto-devservice [options]

A development stand-in for the Velto AI service on this machine, for the development program
(build/debug/src/dev/velto-desktop, which scripts/run starts). On 127.0.0.1 it serves:
  - the device API over HTTPS (/api/v1: sign-in code exchange, device registration, long poll
    for commands, results, token renewal, unregistering) and the update manifest
    (/desktop/latest.json, which offers no newer version);
  - the web app over HTTP: /agents (the page the program shows: sign-in, listen and stop links,
    the voice events it receives, and the operator console), the sign-in page /native-auth,
    which signs the developer in at once and hands the code back to the program on a page that
    opens velto://auth/callback?... and keeps an "Open Velto AI" button for a browser that
    opens it only on a click, and the console (the same page at /console, and its API under
    /console/api).
The console's API answers only those who hold its key, made afresh at each start: the
console's address, printed at the start and written to the ready file, carries it
(/console?key=KEY); the page keeps it in the tab's session storage, which only its own origin
can read, drops it from the address, and sends it with each API request in the header
Velto-Console-Key, which pages of other origins cannot send. Every /console/api request
without it is refused with 403; no cookie holds it, as the browser would send a cookie to
every port of 127.0.0.1. The device API and the sign-in page are open to every user of this
computer: this service trusts them all to sign in.
The registered computers and their sessions are kept across starts in the data folder
(state.json, readable by the user alone; tokens only by their SHA-256 digests), so a paired
program goes on polling and renewing after a restart; delete the file to start afresh. A file
that cannot be used is set aside as state.json.set-aside-<time>, with one line in the log.
Commands are kept in memory only. Each request is logged on one line on standard error, but
for the console's own reads (GET /console/api/...); tokens, codes and queries never are.

The HTTPS certificate comes from a certificate authority of its own, made on first start in the
data folder; the program trusts it through VELTO_CA_FILE=<data folder>/ca.pem. The authority
may vouch for 127.0.0.1 and localhost only.

Options:
  --api-port N        port of the device API (0: any free port;
                      default: the development program's)
  --web-port N        port of the web app (0: any free port;
                      default: the development program's)
  --data-dir DIR      where the certificate authority and the state are kept, a folder
                      of your own (made, readable by you alone, when missing; a symbolic
                      link or another user's folder is refused)
                      (default: $XDG_DATA_HOME/velto-devservice or ~/.local/share/...)
  --ready-file FILE   once both ports accept requests, write a JSON object with apiBase,
                      updateUrl, webOrigin, console (the address with the key), consoleKey,
                      caFile and pid to FILE
  --log-file FILE     once both ports are taken, write standard error (the log) to FILE;
                      nothing is touched when a port is in use
                      (both files are new ones, readable by you alone, in place of whatever
                      was there: an earlier file of any mode, or a symbolic link, which is
                      replaced and not followed)
  --token-lifetime S  seconds an access token is valid (default 900)
  --poll-wait S       seconds a poll waits for a command before answering none (default 25)
  --help              this text

Exit status: 0 once stopped by SIGINT or SIGTERM, 1 when it cannot start, 2 for a bad command
line, 3 when a port cannot be bound (most often: it is in use).

Console API (JSON; every request needs the header Velto-Console-Key: KEY, posts the header
Content-Type: application/json):
  POST /console/api/commands        {"action": "apps", "args": {...}, "deviceId": optional}
                                    sends a command to the computer (default: the one
                                    connected last)
  GET  /console/api/commands/ID?wait=S   the command, waiting up to S seconds for its result;
                                    with &seen=STATE, only while its state is still STATE
  GET  /console/api/commands        every command (a command handed out and not answered by
                                    its expiresAt is expired; a result after that is still
                                    kept, with answeredLate)
  GET  /console/api/devices         the computers
  POST /console/api/expire-tokens   every access token expires now: a waiting poll is answered
                                    401 at once, and the program renews
  GET  /console/api/log             the latest request log lines
)";
}

}  // namespace velto::devservice
