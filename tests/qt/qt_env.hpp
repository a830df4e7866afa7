#pragma once
// A private home and runtime folder for a test of the real program, removed afterwards, and a
// service of its own for the program's update check, which offers no update; and the web
// engine's command-line flags for a test.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/no_update_service.hpp"
#include "support/temp_dir.hpp"

namespace velto::testing_support {

class PrivateHome {
 public:
  PrivateHome() {
    std::filesystem::create_directories(root() / "home");
    std::filesystem::create_directories(root() / "runtime");
    std::filesystem::permissions(root() / "runtime", std::filesystem::perms::owner_all);
    setenv("HOME", (root() / "home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root() / "runtime").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_CACHE_HOME");
  }
  const std::filesystem::path& root() const { return root_.path(); }
  // The test's service on 127.0.0.1, whose CA the program trusts.
  const TestService& service() const { return updates_.service(); }

 private:
  // In /tmp, whatever TMPDIR says: the single-instance socket's path must stay short.
  TempDir root_{"velto-qt", "/tmp"};
  NoUpdateService updates_;
};

// Adds flags to those the web engine reads at its start (a test's EnvGuard restores them).
inline void add_chromium_flags(std::string_view flags) {
  const char* before = getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  const std::string all = std::string(before ? before : "") + " " + std::string(flags);
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", all.c_str(), 1);
}

}  // namespace velto::testing_support
