#include "local_ca.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <system_error>

namespace velto::devservice {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;
using File = std::unique_ptr<FILE, decltype(&fclose)>;

constexpr long kCaLifetimeSeconds = 10L * 365 * 24 * 3600;

std::unexpected<std::string> failure(const std::string& what) {
  ERR_clear_error();
  return std::unexpected(what);
}

Key new_key() {
  return {EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free};
}

bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> ext(
      X509V3_EXT_conf_nid(nullptr, &ctx, nid, value), &X509_EXTENSION_free);
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

Cert new_cert(EVP_PKEY* key, const char* common_name, long serial, long lifetime_seconds) {
  Cert cert(X509_new(), &X509_free);
  if (!cert) return cert;
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), lifetime_seconds);
  X509_set_pubkey(cert.get(), key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  return cert;
}

bool write_cert(const std::filesystem::path& path, X509* cert) {
  File file(fopen(path.c_str(), "w"), &fclose);
  return file && PEM_write_X509(file.get(), cert) == 1;
}

bool write_key(const std::filesystem::path& path, EVP_PKEY* key) {
  // Made for the owner alone before a byte of the key is written.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  const mode_t old_mask = ::umask(077);
  File file(fopen(path.c_str(), "w"), &fclose);
  ::umask(old_mask);
  return file && PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
}

Cert read_cert(const std::filesystem::path& path) {
  File file(fopen(path.c_str(), "r"), &fclose);
  if (!file) return {nullptr, &X509_free};
  return {PEM_read_X509(file.get(), nullptr, nullptr, nullptr), &X509_free};
}

Key read_key(const std::filesystem::path& path) {
  File file(fopen(path.c_str(), "r"), &fclose);
  if (!file) return {nullptr, &EVP_PKEY_free};
  return {PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free};
}

// The kept files still serve: readable, the server certificate issued by the authority, its key
// the server's, and valid for at least another day.
bool usable(const LocalCaFiles& files) {
  const Cert ca = read_cert(files.ca);
  const Cert cert = read_cert(files.cert);
  const Key key = read_key(files.key);
  bool ok = ca && cert && key;
  if (ok) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> ca_key(X509_get_pubkey(ca.get()),
                                                               &EVP_PKEY_free);
    std::time_t in_a_day = std::time(nullptr) + 24 * 3600;
    ok = ca_key && X509_verify(cert.get(), ca_key.get()) == 1 &&
         X509_check_private_key(cert.get(), key.get()) == 1 &&
         X509_cmp_time(X509_get0_notAfter(cert.get()), &in_a_day) > 0 &&
         X509_cmp_time(X509_get0_notAfter(ca.get()), &in_a_day) > 0;
  }
  ERR_clear_error();
  return ok;
}

}  // namespace

std::expected<LocalCaFiles, std::string> make_local_ca(const std::filesystem::path& dir,
                                                       std::chrono::hours lifetime) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return failure("cannot make " + dir.string() + ": " + error.message());

  const Key ca_key = new_key();
  const Key key = new_key();
  if (!ca_key || !key) return failure("cannot make a key");

  const Cert ca = new_cert(ca_key.get(), "Velto development authority", 1, kCaLifetimeSeconds);
  if (!ca) return failure("cannot make the authority's certificate");
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  const bool ca_made =
      add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
      add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") &&
      add_extension(ca.get(), ca.get(), NID_name_constraints,
                    "critical,permitted;IP:127.0.0.1/255.255.255.255,permitted;DNS:localhost") &&
      add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") &&
      X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0;
  if (!ca_made) return failure("cannot sign the authority's certificate");

  const long seconds = static_cast<long>(std::chrono::seconds(lifetime).count());
  const Cert cert = new_cert(key.get(), "127.0.0.1", 2, seconds);
  if (!cert) return failure("cannot make the server's certificate");
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
  const bool cert_made =
      add_extension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") &&
      add_extension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature") &&
      add_extension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth") &&
      add_extension(cert.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
      add_extension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always") &&
      X509_sign(cert.get(), ca_key.get(), EVP_sha256()) > 0;
  if (!cert_made) return failure("cannot sign the server's certificate");

  LocalCaFiles files{dir / "ca.pem", dir / "server.pem", dir / "server-key.pem"};
  if (!write_key(files.key, key.get()) || !write_cert(files.cert, cert.get()) ||
      !write_cert(files.ca, ca.get()))
    return failure("cannot write the certificates in " + dir.string());
  return files;
}

std::expected<LocalCaFiles, std::string> ensure_local_ca(const std::filesystem::path& dir) {
  LocalCaFiles kept{dir / "ca.pem", dir / "server.pem", dir / "server-key.pem"};
  if (usable(kept)) return kept;
  return make_local_ca(dir, std::chrono::hours(24 * 397));
}

}  // namespace velto::devservice
