#include "net/http_client.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "util/text.hpp"

namespace velto::net {
namespace {

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;
using Store = std::shared_ptr<X509_STORE>;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Adds the certificates of a PEM file to the store; an error text when the file holds none.
std::expected<void, HttpError> add_pem_file(X509_STORE* store, const char* path) {
  std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(path, "r"), &BIO_free);
  if (!file) {
    ERR_clear_error();
    return std::unexpected(HttpError{std::string("VELTO_CA_FILE cannot be read: ") + path});
  }
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, cert);  // a certificate already there is no failure
    X509_free(cert);
    ++added;
  }
  ERR_clear_error();
  if (added == 0)
    return std::unexpected(HttpError{std::string("VELTO_CA_FILE holds no certificate: ") + path});
  return {};
}

// The trust store of every client: the system's authorities, where curl would find them (its
// CA file and CA folder), and those of the PEM file named by VELTO_CA_FILE. Built once per
// extra file and shared, so that no connection parses the system's bundle again.
std::expected<Store, HttpError> trust_store() {
  static std::mutex mutex;
  static std::map<std::string, Store> built;
  const char* extra = std::getenv("VELTO_CA_FILE");
  const std::string key = extra != nullptr ? extra : "";
  std::lock_guard lock(mutex);
  if (auto it = built.find(key); it != built.end()) return it->second;

  Store store(X509_STORE_new(), &X509_STORE_free);
  if (!store) return std::unexpected(HttpError{"cannot make a trust store"});
  const Easy probe(curl_easy_init(), &curl_easy_cleanup);
  char* ca_file = nullptr;
  char* ca_path = nullptr;
  if (probe) {
    curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &ca_file);
    curl_easy_getinfo(probe.get(), CURLINFO_CAPATH, &ca_path);
  }
  if (ca_file != nullptr) X509_STORE_load_file(store.get(), ca_file);
  if (ca_path != nullptr) X509_STORE_load_path(store.get(), ca_path);
  ERR_clear_error();
  // As curl sets up its own store: an authority in the store is trusted wherever it stands in
  // the chain.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  if (!key.empty()) {
    if (auto added = add_pem_file(store.get(), key.c_str()); !added)
      return std::unexpected(added.error());
  }
  built.emplace(key, store);
  return store;
}

// Puts the shared trust store in place of the empty one curl set up for a connection.
CURLcode use_trust_store(CURL* /*easy*/, void* ssl_ctx, void* store) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// The origin of `base`, or of `location` resolved against `base` when given: scheme, host (lower
// case) and port (the scheme's default when none is written); empty when it cannot be read.
std::string origin_of(const char* base, std::optional<std::string_view> location = {}) {
  const Url url(curl_url(), &curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base, 0) != CURLUE_OK) return {};
  // A second URL set on a handle that holds one is resolved against it.
  if (location &&
      curl_url_set(url.get(), CURLUPART_URL, std::string(*location).c_str(), 0) != CURLUE_OK)
    return {};
  std::string origin;
  for (const auto& [part, flags] : {std::pair{CURLUPART_SCHEME, 0u}, std::pair{CURLUPART_HOST, 0u},
                                    std::pair{CURLUPART_PORT, unsigned{CURLU_DEFAULT_PORT}}}) {
    char* text = nullptr;
    if (curl_url_get(url.get(), part, &text, flags) != CURLUE_OK) return {};
    origin += util::lowercase(text);
    origin += part == CURLUPART_SCHEME ? "://" : part == CURLUPART_HOST ? ":" : "";
    curl_free(text);
  }
  return origin;
}

constexpr std::size_t kBodyPiece = 256 * 1024;

// The state of one transfer that its callbacks share.
struct Transfer {
  CURL* easy;
  const Request& request;
  const BodySink* sink;
  Response& response;
  std::uint64_t body_bytes = 0;  // of the response now arriving
  // The body held in pieces of about kBodyPiece bytes, joined once the answer is complete: a
  // body that grows never has its bytes copied into a larger buffer, so a transfer cut at the
  // limit has held little more than the limit.
  std::vector<std::string> body_pieces{};
  // Why a callback ended the transfer; empty when none did.
  std::string stopped{};
};

// The response code of the response now arriving.
long status_now(CURL* easy) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::string too_large(std::size_t limit) {
  return "the answer is larger than " + std::to_string(limit) + " bytes";
}

// The body of the answer: into the response, or a success answer's into the sink; past the
// request's limit the transfer ends.
std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* shared) {
  auto& transfer = *static_cast<Transfer*>(shared);
  const std::string_view chunk(data, size * count);
  // Any count but the chunk's size makes curl end the transfer with an error.
  transfer.body_bytes += chunk.size();
  if (transfer.body_bytes > transfer.request.body_limit) {
    transfer.stopped = too_large(transfer.request.body_limit);
    return 0;
  }
  const long status = status_now(transfer.easy);
  if (transfer.sink == nullptr || !is_success(status)) {
    auto& pieces = transfer.body_pieces;
    if (pieces.empty() || pieces.back().size() + chunk.size() > pieces.back().capacity()) {
      pieces.emplace_back();
      pieces.back().reserve(std::max(kBodyPiece, chunk.size()));
    }
    pieces.back().append(chunk);
    return chunk.size();
  }
  curl_off_t announced = -1;
  curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  const auto total = announced >= 0
                         ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(announced))
                         : std::nullopt;
  return (*transfer.sink)(chunk, total) ? chunk.size() : 0;
}

// Keeps the headers of the last response, and ends the transfer before curl follows a redirect
// that the request may not follow.
std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* shared) {
  auto& transfer = *static_cast<Transfer*>(shared);
  auto& headers = transfer.response.headers;
  const std::string_view line(data, size * count);
  // Each response of a redirect chain starts with its status line: keep the last one's headers.
  if (line.starts_with("HTTP/")) {
    headers.clear();
    transfer.body_bytes = 0;
    transfer.body_pieces.clear();
    return line.size();
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return line.size();
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
    value.remove_suffix(1);
  std::string name = util::lowercase(line.substr(0, colon));
  const long status = status_now(transfer.easy);
  if (name == "location" && status >= 300 && status <= 399 &&
      transfer.request.redirects == Redirects::SameOrigin) {
    char* here = nullptr;
    curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &here);
    const std::string from = here != nullptr ? origin_of(here) : std::string();
    const std::string to = here != nullptr ? origin_of(here, value) : std::string();
    if (from.empty() || to != from) {
      transfer.stopped = "a redirect to another origin was not followed" +
                         (to.empty() ? std::string() : ": " + to);
      return 0;
    }
  }
  headers[std::move(name)] = std::string(value);
  return line.size();
}

}  // namespace

struct HttpClient::Impl {
  ClientSettings settings;
  Store trust;
  std::shared_ptr<const TlsConfig> tls;  // the process-wide configuration when it was built
  std::mutex mutex;                      // one transfer at a time on the handle
  Easy easy{nullptr, &curl_easy_cleanup};
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::expected<HttpClient, HttpError> HttpClient::build(ClientSettings settings) {
  init_curl_once();
  auto trust = trust_store();
  if (!trust) return std::unexpected(trust.error());
  auto impl = std::make_unique<Impl>();
  impl->settings = std::move(settings);
  impl->trust = std::move(*trust);
  impl->tls = installed_tls_config();
  impl->easy.reset(curl_easy_init());
  if (!impl->easy) return std::unexpected(HttpError{"cannot start a transfer handle"});
  return HttpClient(std::move(impl));
}

const TlsConfig* HttpClient::tls_config() const {
  return impl_->tls.get();
}

std::expected<Response, HttpError> HttpClient::send(const Request& request) const {
  return perform(request, nullptr);
}

std::expected<Response, HttpError> HttpClient::send_to(const Request& request,
                                                       const BodySink& sink) const {
  return perform(request, &sink);
}

std::expected<Response, HttpError> HttpClient::perform(const Request& request,
                                                       const BodySink* sink) const {
  std::lock_guard lock(impl_->mutex);
  CURL* easy = impl_->easy.get();
  // Options start afresh for every request; the connection cache stays.
  curl_easy_reset(easy);

  char error_text[CURL_ERROR_SIZE] = {};
  Response response;
  std::string body_text;
  HeaderList headers(nullptr, &curl_slist_free_all);
  auto add_header = [&headers](const char* line) {
    headers.reset(curl_slist_append(headers.release(), line));
  };
  // curl would otherwise wait for a "100 Continue" before sending a large body.
  add_header("Expect:");

  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  // An announced body over the limit is refused before it arrives; one that is not announced is
  // counted as it arrives.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.body_limit));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, impl_->settings.user_agent.c_str());
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(impl_->settings.total_timeout.count()));
  if (const auto& tls = impl_->tls) {
    curl_easy_setopt(easy, CURLOPT_SSL_CIPHER_LIST, tls->tls12_ciphers.c_str());
    curl_easy_setopt(easy, CURLOPT_TLS13_CIPHERS, tls->tls13_ciphers.c_str());
  }
  // curl loads no authorities of its own: every connection gets the shared store.
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &use_trust_store);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, impl_->trust.get());
  if (request.bearer) {
    // As credentials rather than a plain header: curl keeps them to the first host.
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BEARER);
    curl_easy_setopt(easy, CURLOPT_XOAUTH2_BEARER, request.bearer->c_str());
  }
  if (request.json) {
    body_text = util::to_json_text(*request.json);
    add_header("Content-Type: application/json");
  } else if (request.method == "POST") {
    // A POST without a body sends none: its length is 0, and curl's form content type is left
    // out.
    add_header("Content-Type:");
  }
  if (request.method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_text.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body_text.c_str());
  } else if (request.method != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.json) {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(body_text.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body_text.c_str());
    }
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  Transfer transfer{.easy = easy, .request = request, .sink = sink, .response = response};
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &collect_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);

  const CURLcode done = curl_easy_perform(easy);
  // Nothing of this request may outlive it on the handle: not the token, not the buffers.
  curl_easy_setopt(easy, CURLOPT_XOAUTH2_BEARER, nullptr);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  if (!transfer.stopped.empty()) return std::unexpected(HttpError{std::move(transfer.stopped)});
  if (done == CURLE_FILESIZE_EXCEEDED)
    return std::unexpected(HttpError{too_large(request.body_limit)});
  if (done != CURLE_OK) {
    return std::unexpected(
        HttpError{error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(done)});
  }
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
  if (transfer.body_pieces.size() == 1) {
    response.body = std::move(transfer.body_pieces.front());
  } else {
    response.body.reserve(transfer.body_bytes);
    for (const auto& piece : transfer.body_pieces) response.body += piece;
  }
  return response;
}

std::string_view reason_phrase(long status) {
  static constexpr std::pair<long, std::string_view> kPhrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"}};
  for (const auto& [code, phrase] : kPhrases)
    if (code == status) return phrase;
  return {};
}

std::string status_text(long status) {
  std::string text = std::to_string(status);
  if (const auto phrase = reason_phrase(status); !phrase.empty()) {
    text += ' ';
    text += phrase;
  }
  return text;
}

}  // namespace velto::net
