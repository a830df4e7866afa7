#include "support/test_service.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <stdexcept>

#include "support/test_ca.hpp"

namespace velto::testing_support {
namespace {

constexpr std::string_view kBasePath = "/api/v1";

}  // namespace

struct TestService::Server {
  Server(const TestCaFiles& files) : http(files.cert.c_str(), files.key.c_str()) {}
  httplib::SSLServer http;
};

TestService::TestService() {
  const TestCaFiles files = make_test_ca(dir_.path());
  ca_file_ = files.ca;
  server_ = std::make_unique<Server>(files);
  auto& http = server_->http;
  if (!http.is_valid()) throw std::runtime_error("test service: bad certificate");

  auto serve = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest request;
    request.received = ServiceClock::now();
    request.method = req.method;
    request.path = req.path;
    request.target = req.target;
    std::string_view below = req.path;
    if (below.starts_with(kBasePath)) below.remove_prefix(kBasePath.size());
    request.route = req.method + " " + std::string(below);
    for (const auto& [name, value] : req.headers) {
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      request.headers[lower] = value;
    }
    request.body = req.body;
    request.peer_port = req.remote_port;

    std::size_t index = 0;
    {
      std::lock_guard lock(mutex_);
      index = requests_.size();
      requests_.push_back(request);
    }
    changed_.notify_all();

    Answer answer = answer_for(request);
    if (answer.delay > 0ms) pause(answer.delay);
    {
      std::lock_guard lock(mutex_);
      requests_[index].answered = ServiceClock::now();
    }
    changed_.notify_all();

    res.status = answer.status;
    for (const auto& [name, value] : answer.headers) res.set_header(name, value);
    if (answer.drop) {
      // A body is announced and never sent: the server closes the connection instead.
      res.set_content_provider(64, "application/json",
                               [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
    } else if (answer.cut_after) {
      res.set_content_provider(
          answer.body.size(), answer.content_type.c_str(),
          [body = answer.body, sent = *answer.cut_after](std::size_t offset, std::size_t length,
                                                         httplib::DataSink& sink) {
            if (offset >= sent) return false;
            return sink.write(body.data() + offset, std::min(length, sent - offset));
          });
    } else if (answer.endless) {
      res.set_chunked_content_provider(
          answer.content_type.c_str(),
          [this, start = answer.body, filler = std::string(64 * 1024, 'x')](
              std::size_t offset, httplib::DataSink& sink) {
            if (stopping()) return false;
            const std::string& chunk = offset == 0 && !start.empty() ? start : filler;
            return sink.write(chunk.data(), chunk.size());
          });
    } else if (!answer.body.empty()) {
      res.set_content(answer.body, answer.content_type.c_str());
    }
  };
  const char* every_path = R"(/.*)";
  http.Get(every_path, serve);
  http.Post(every_path, serve);
  http.Put(every_path, serve);
  http.Delete(every_path, serve);
  http.Patch(every_path, serve);
  // Without it the answer's separate writes wait for the client's delayed acknowledgement.
  http.set_tcp_nodelay(true);
  // A connection serves requests for as long as the client keeps it (and sends within the idle
  // time-out), not a fixed number of them: a client that comes back on a new connection gave
  // the old one up.
  http.set_keep_alive_max_count(std::numeric_limits<std::size_t>::max());
  port_ = http.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test service: cannot bind");
  thread_ = std::thread([&http] { http.listen_after_bind(); });
  // stop() only reaches a loop that has started.
  while (!http.is_running()) std::this_thread::sleep_for(1ms);
}

TestService::~TestService() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  server_->http.stop();
  if (thread_.joinable()) thread_.join();
}

std::string TestService::base_url() const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(kBasePath);
}

std::string TestService::other_host_origin() const {
  return "https://localhost:" + std::to_string(port_);
}

void TestService::queue(const std::string& route, Answer answer) {
  std::lock_guard lock(mutex_);
  queues_[route].push_back(std::move(answer));
}

void TestService::on(const std::string& route, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[route] = std::move(handler);
}

void TestService::otherwise(Handler handler) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(handler);
}

Answer TestService::answer_for(RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    if (auto it = queues_.find(request.route); it != queues_.end() && !it->second.empty()) {
      Answer answer = std::move(it->second.front());
      it->second.pop_front();
      return answer;
    }
    if (auto it = handlers_.find(request.route); it != handlers_.end()) {
      handler = it->second;
    } else {
      handler = fallback_;
    }
  }
  if (handler) return handler(request);
  return Answer::with(404, R"({"error":"not found"})");
}

std::vector<RecordedRequest> TestService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> TestService::requests(std::string_view route) const {
  std::vector<RecordedRequest> out;
  std::lock_guard lock(mutex_);
  for (const auto& request : requests_)
    if (request.route == route) out.push_back(request);
  return out;
}

std::size_t TestService::count(std::string_view route) const {
  return requests(route).size();
}

bool TestService::wait_for(const std::function<bool(const std::vector<RecordedRequest>&)>& done,
                           std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return done(requests_); });
}

bool TestService::wait_for_count(std::string_view route, std::size_t n,
                                 std::chrono::milliseconds limit) const {
  return wait_for(
      [&](const std::vector<RecordedRequest>& all) {
        std::size_t seen = 0;
        for (const auto& request : all) seen += request.route == route ? 1 : 0;
        return seen >= n;
      },
      limit);
}

bool TestService::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

bool TestService::pause(std::chrono::milliseconds delay) const {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, delay, [this] { return stopping_; });
}

}  // namespace velto::testing_support
