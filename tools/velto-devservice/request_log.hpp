#pragma once
// The service's request log: one line per request (method, path without its query, status and
// time taken), written to standard error and kept, the latest 500, for the console. Neither
// headers nor bodies nor queries are logged, so no token, code or verifier reaches it.
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velto::devservice {

class RequestLog {
 public:
  explicit RequestLog(bool to_stderr = true) : to_stderr_(to_stderr) {}

  // Adds a line (written as "[devservice] " and the line).
  void add(std::string line);
  std::vector<std::string> lines() const;

 private:
  const bool to_stderr_;
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
};

}  // namespace velto::devservice
