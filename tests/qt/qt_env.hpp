#pragma once
// A private home and runtime folder for a test of the real program, removed afterwards.
#include <stdlib.h>

#include <filesystem>

namespace velto::testing_support {

class PrivateHome {
 public:
  PrivateHome() {
    char pattern[] = "/tmp/velto-qt-XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directories(root_ / "home");
    std::filesystem::create_directories(root_ / "runtime");
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_CACHE_HOME");
  }
  ~PrivateHome() { std::filesystem::remove_all(root_); }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

}  // namespace velto::testing_support
