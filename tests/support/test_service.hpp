#pragma once
// An HTTPS service on 127.0.0.1 for tests, with a certificate from a CA made for it. It records
// every request and answers each with a scripted status and body, after a delay, or by cutting
// the connection. Requests are routed by "METHOD path", the path taken below the base path
// "/api/v1": first from the route's queue of answers, then by the route's handler, then by the
// fallback handler, else 404.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace velto::testing_support {

using namespace std::chrono_literals;
using ServiceClock = std::chrono::steady_clock;

// The answer size a test's requests take: far above any answer the tests' services send.
inline constexpr std::size_t kTestBodyLimit = 1 << 20;

struct RecordedRequest {
  std::string method;
  std::string path;                            // the whole path, percent-decoded
  std::string target;                          // the path and query exactly as sent
  std::string route;                           // method, a blank and the path below "/api/v1"
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  // The client's port: one for each connection, as long as the client keeps it.
  int peer_port = -1;
  ServiceClock::time_point received;  // when the whole request had arrived
  ServiceClock::time_point answered;  // when its answer was ready to be sent; zero until then
};

struct Answer {
  int status = 200;
  std::string body;  // sent when not empty, with the content type below
  std::string content_type = "application/json";
  std::chrono::milliseconds delay{0};
  bool drop = false;  // the connection is cut after the status line: no complete answer
  // The whole body is announced, but the connection is cut after this many bytes of it.
  std::optional<std::size_t> cut_after;
  // The body never ends: after the body above, chunks of "x" follow, without a length, until
  // the client stops reading or the service stops.
  bool endless = false;
  std::map<std::string, std::string> headers;

  static Answer with(int status, std::string body = {}) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
  }
  static Answer json(int status, const nlohmann::json& body) { return with(status, body.dump()); }
  static Answer dropped() {
    Answer answer;
    answer.drop = true;
    return answer;
  }
  static Answer cut(std::string body, std::size_t sent) {
    Answer answer = with(200, std::move(body));
    answer.cut_after = sent;
    return answer;
  }
  static Answer without_end(std::string start = {}) {
    Answer answer = with(200, std::move(start));
    answer.endless = true;
    return answer;
  }
  static Answer late(std::chrono::milliseconds delay, int status = 200) {
    Answer answer = with(status);
    answer.delay = delay;
    return answer;
  }
  Answer& header(const std::string& name, const std::string& value) {
    headers[name] = value;
    return *this;
  }
};

class TestService {
 public:
  using Handler = std::function<Answer(const RecordedRequest&)>;

  // Starts listening on 127.0.0.1 at a free port.
  TestService();
  // Stops: pending delays end at once and the listening thread is joined.
  ~TestService();
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  // "https://127.0.0.1:<port>/api/v1"
  std::string base_url() const;
  // "https://localhost:<port>": the same service under another host name.
  std::string other_host_origin() const;
  // The PEM file of the CA that issued the service's certificate.
  const std::filesystem::path& ca_file() const { return ca_file_; }

  // Answers for a route ("POST /devices/d/poll"), used in order before its handler.
  void queue(const std::string& route, Answer answer);
  // The route's handler when its queue is empty.
  void on(const std::string& route, Handler handler);
  // The handler of every route that has neither queued answers nor a handler (default: 404).
  void otherwise(Handler handler);

  // Every request in the order of arrival, including those not yet answered.
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests(std::string_view route) const;
  std::size_t count(std::string_view route) const;
  // Waits until `done` holds for the requests recorded so far, at most `limit`.
  bool wait_for(const std::function<bool(const std::vector<RecordedRequest>&)>& done,
                std::chrono::milliseconds limit = 20s) const;
  // Waits until `n` requests of the route have arrived.
  bool wait_for_count(std::string_view route, std::size_t n,
                      std::chrono::milliseconds limit = 20s) const;

  // Sleeps for `delay` unless the service stops first; false when it stopped.
  bool pause(std::chrono::milliseconds delay) const;
  bool stopping() const;

 private:
  struct Server;
  Answer answer_for(RecordedRequest& request);

  TempDir dir_{"velto-service"};
  std::filesystem::path ca_file_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<RecordedRequest> requests_;
  std::map<std::string, std::deque<Answer>, std::less<>> queues_;
  std::map<std::string, Handler, std::less<>> handlers_;
  Handler fallback_;
};

}  // namespace velto::testing_support
