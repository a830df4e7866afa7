#include "net/tls_config.hpp"

#include <openssl/ssl.h>

#include <mutex>

namespace velto::net {
namespace {

std::mutex& config_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const TlsConfig>& config_slot() {
  static std::shared_ptr<const TlsConfig> installed;
  return installed;
}

}  // namespace

TlsConfig default_tls_config() {
  return {OSSL_default_cipher_list(), OSSL_default_ciphersuites()};
}

bool install_tls_config(TlsConfig config) {
  std::lock_guard lock(config_mutex());
  if (config_slot()) return false;
  config_slot() = std::make_shared<const TlsConfig>(std::move(config));
  return true;
}

std::shared_ptr<const TlsConfig> installed_tls_config() {
  std::lock_guard lock(config_mutex());
  return config_slot();
}

}  // namespace velto::net
