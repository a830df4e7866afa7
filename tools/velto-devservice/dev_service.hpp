#pragma once
// The development service: the device API and the update manifest over HTTPS, and the web app
// over plain HTTP, both on 127.0.0.1 and sharing one state. Its certificate comes from a local
// authority kept in the data folder, and its state is kept there across starts.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "request_log.hpp"
#include "service_state.hpp"

namespace httplib {
class Server;
class SSLServer;
}  // namespace httplib

namespace velto::devservice {

struct ServiceOptions {
  std::filesystem::path data_dir;  // the local authority's files and the kept state
  int api_port = 0;                // 0: any free port
  int web_port = 0;
  StateSettings state;
  bool log_to_stderr = true;
  // Called once both ports are bound, before the kept state is read: only then is it certain
  // that no other service holds them. An error stops the start.
  std::function<std::expected<void, std::string>()> on_bound;
};

// Why the service did not start.
struct StartError {
  std::string message;      // what failed: the certificates, or a port that cannot be bound
  bool port_taken = false;  // a port could not be bound (most often: it is in use)
};

class DevService {
  struct Key {};

 public:
  // Takes both ports, takes over the kept state (a file that cannot be used is set aside, with a
  // line in the log) and listens.
  [[nodiscard]] static std::expected<std::unique_ptr<DevService>, StartError> start(
      ServiceOptions options);
  DevService(Key, const ServiceOptions& options);
  ~DevService();
  DevService(const DevService&) = delete;
  DevService& operator=(const DevService&) = delete;

  std::string api_base() const;    // "https://127.0.0.1:<port>/api/v1"
  std::string update_url() const;  // "https://127.0.0.1:<port>/desktop/latest.json"
  std::string web_origin() const;  // "http://127.0.0.1:<port>"
  // The console's key, made afresh at each start, and its address that carries it once:
  // "http://127.0.0.1:<port>/console?key=<key>".
  const std::string& console_key() const { return console_key_; }
  std::string console_url() const;
  const std::filesystem::path& ca_file() const { return ca_file_; }
  int api_port() const { return api_port_; }
  int web_port() const { return web_port_; }

  ServiceState& state() { return state_; }
  const RequestLog& log() const { return log_; }

  // Ends every waiting poll and stops both listeners; called by the destructor.
  void stop();

 private:
  // Restores the state kept in the file and keeps each later change there.
  void keep_state(const std::filesystem::path& file);

  ServiceState state_;
  RequestLog log_;
  std::filesystem::path ca_file_;
  std::string console_key_;
  std::unique_ptr<httplib::SSLServer> api_;
  std::unique_ptr<httplib::Server> web_;
  std::thread api_thread_;
  std::thread web_thread_;
  int api_port_ = 0;
  int web_port_ = 0;
};

}  // namespace velto::devservice
