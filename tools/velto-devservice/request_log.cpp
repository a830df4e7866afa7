#include "request_log.hpp"

#include <cstdio>

namespace velto::devservice {

void RequestLog::add(std::string line) {
  if (to_stderr_) {
    const std::string text = "[devservice] " + line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
  if (lines_.size() > 500) lines_.pop_front();
}

std::vector<std::string> RequestLog::lines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

}  // namespace velto::devservice
