#include "dev_service.hpp"

#include <httplib.h>

#include <chrono>

#include "device_api.hpp"
#include "http_replies.hpp"
#include "local_ca.hpp"
#include "secrets.hpp"
#include "state_file.hpp"
#include "web_app.hpp"

namespace velto::devservice {
namespace {

constexpr const char* kLoopback = "127.0.0.1";

// Binds to the port, or to any free one for 0; the port bound, or none.
std::optional<int> bind(httplib::Server& server, int port) {
  refuse_shared_port(server);
  if (port == 0) {
    const int bound = server.bind_to_any_port(kLoopback);
    return bound > 0 ? std::optional(bound) : std::nullopt;
  }
  return server.bind_to_port(kLoopback, port) ? std::optional(port) : std::nullopt;
}

std::thread listen(httplib::Server& server) {
  std::thread thread([&server] { server.listen_after_bind(); });
  // stop() only reaches a loop that has started.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return thread;
}

}  // namespace

DevService::DevService(Key, const ServiceOptions& options)
    : state_(options.state), log_(options.log_to_stderr) {}

std::expected<std::unique_ptr<DevService>, StartError> DevService::start(ServiceOptions options) {
  if (auto folder = prepare_data_folder(options.data_dir); !folder)
    return std::unexpected(StartError{folder.error()});
  auto files = ensure_local_ca(options.data_dir);
  if (!files) return std::unexpected(StartError{files.error()});

  auto service = std::make_unique<DevService>(Key{}, options);
  service->ca_file_ = files->ca;
  service->api_ = std::make_unique<httplib::SSLServer>(files->cert.c_str(), files->key.c_str());
  if (!service->api_->is_valid())
    return std::unexpected(
        StartError{"cannot use the certificate in " + options.data_dir.string()});
  service->web_ = std::make_unique<httplib::Server>();

  const auto taken = [](int port) {
    return std::unexpected(StartError{
        "cannot listen on 127.0.0.1:" + std::to_string(port) + " (is it in use?)", true});
  };
  const auto api_port = bind(*service->api_, options.api_port);
  if (!api_port) return taken(options.api_port);
  const auto web_port = bind(*service->web_, options.web_port);
  if (!web_port) return taken(options.web_port);
  service->api_port_ = *api_port;
  service->web_port_ = *web_port;
  if (options.on_bound) {
    if (auto ready = options.on_bound(); !ready) return std::unexpected(StartError{ready.error()});
  }
  service->keep_state(options.data_dir / kStateFileName);

  prepare_server(*service->api_, service->log_);
  serve_device_api(*service->api_, service->state_,
                   "https://127.0.0.1:" + std::to_string(*api_port));
  service->console_key_ = random_secret();
  serve_web_app(*service->web_, service->state_, service->log_, *web_port, service->console_key_);

  service->api_thread_ = listen(*service->api_);
  service->web_thread_ = listen(*service->web_);
  return service;
}

void DevService::keep_state(const std::filesystem::path& path) {
  const StateFile file(path);
  if (auto kept = file.load(); !kept) {
    const auto aside = file.set_aside();
    log_.add("the state file " + path.string() + " " + kept.error() +
             (aside ? ": set aside as " + aside->filename().string()
                    : " and cannot be set aside (" + aside.error() + ")") +
             "; starting with no computer connected");
  } else if (*kept) {
    state_.restore(std::move(**kept));
  }
  state_.keep_with([this, file](const KeptState& state) {
    if (auto saved = file.save(state); !saved)
      log_.add("cannot keep the state in " + file.path().string() + ": " + saved.error());
  });
}

DevService::~DevService() {
  stop();
}

void DevService::stop() {
  state_.stop();
  if (api_) api_->stop();
  if (web_) web_->stop();
  if (api_thread_.joinable()) api_thread_.join();
  if (web_thread_.joinable()) web_thread_.join();
}

std::string DevService::api_base() const {
  return "https://127.0.0.1:" + std::to_string(api_port_) + "/api/v1";
}

std::string DevService::update_url() const {
  return "https://127.0.0.1:" + std::to_string(api_port_) + "/desktop/latest.json";
}

std::string DevService::web_origin() const {
  return "http://127.0.0.1:" + std::to_string(web_port_);
}

std::string DevService::console_url() const {
  return web_origin() + "/console?key=" + console_key_;
}

}  // namespace velto::devservice
