#pragma once
// The process-wide TLS configuration: the cipher suites of the TLS connections of every client
// built while it is installed. Clients built while none is installed use the TLS library's own
// defaults. Once installed it stays for the life of the process.
#include <memory>
#include <string>

namespace velto::net {

struct TlsConfig {
  std::string tls12_ciphers;  // OpenSSL cipher list for TLS 1.2 and below
  std::string tls13_ciphers;  // TLS 1.3 cipher suites
};

// The TLS library's defaults written out: the same cipher suites as a client gets with none
// installed.
TlsConfig default_tls_config();

// Installs `config` for the whole process unless one is installed; true when this call did.
bool install_tls_config(TlsConfig config);

// The installed configuration; none before one is installed.
std::shared_ptr<const TlsConfig> installed_tls_config();

}  // namespace velto::net
