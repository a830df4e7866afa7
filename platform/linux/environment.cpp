#include "platform/environment.hpp"

#include <mutex>
#include <optional>

extern char** environ;

namespace platform::environment {
namespace {

std::mutex mutex;
std::optional<std::vector<std::string>> kept;

std::vector<std::string> current() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

}  // namespace

KeptForChildren::KeptForChildren() {
  std::lock_guard lock(mutex);
  kept = current();
}

KeptForChildren::~KeptForChildren() {
  std::lock_guard lock(mutex);
  kept.reset();
}

std::vector<std::string> for_children() {
  std::lock_guard lock(mutex);
  return kept ? *kept : current();
}

}  // namespace platform::environment
