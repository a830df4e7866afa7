// velto-devservice: the development service; runs until SIGINT or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "devservice_options.hpp"
#include "private_file.hpp"
#include "util/json.hpp"
#include "util/os_error.hpp"

namespace {

// Standard error from now on goes to a new file at `path`, the user's alone: it shows the
// console's address with its key.
std::expected<void, std::string> log_to(const std::filesystem::path& path) {
  const auto file = velto::devservice::replace_with_private_file(path, {});
  if (!file) return std::unexpected("cannot log to " + path.string() + ": " + file.error());
  if (::dup2(file->get(), STDERR_FILENO) < 0)
    return std::unexpected("cannot log to " + path.string() + ": " +
                           velto::util::os_error_text(errno));
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velto;
  auto line = devservice::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (!line) {
    std::cerr << "velto-devservice: " << line.error() << " (see --help)\n";
    return 2;
  }
  if (line->help) {
    std::cout << devservice::usage();
    return 0;
  }

  // The listeners' threads inherit the mask, so the signals reach the wait below only.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A client that goes away mid-answer must not end the service.
  signal(SIGPIPE, SIG_IGN);

  // The log is made afresh only once the ports are this service's: a second start while another
  // service holds them leaves that one's log alone.
  if (line->log_file) line->service.on_bound = [path = *line->log_file] { return log_to(path); };
  auto service = devservice::DevService::start(line->service);
  if (!service) {
    std::cerr << "velto-devservice: " << service.error().message << "\n";
    return service.error().port_taken ? devservice::kExitPortTaken : 1;
  }
  const auto& started = **service;
  const std::string console = started.console_url();
  std::cerr << "[devservice] device API  " << started.api_base() << "\n"
            << "[devservice] web app     " << started.web_origin() << "\n"
            << "[devservice] console     " << console << "\n"
            << "[devservice] CA file     " << started.ca_file().string() << std::endl;
  if (line->ready_file) {
    const util::Json ready{{"apiBase", started.api_base()},
                           {"updateUrl", started.update_url()},
                           {"webOrigin", started.web_origin()},
                           {"console", console},
                           {"consoleKey", started.console_key()},
                           {"caFile", started.ca_file().string()},
                           {"pid", ::getpid()}};
    // It holds the console's key: the user's alone.
    if (auto written =
            devservice::replace_with_private_file(*line->ready_file, util::to_json_text(ready));
        !written) {
      std::cerr << "velto-devservice: cannot write " << line->ready_file->string() << ": "
                << written.error() << "\n";
      return 1;
    }
  }

  int received = 0;
  sigwait(&stop_signals, &received);
  (*service)->stop();
  return 0;
}
