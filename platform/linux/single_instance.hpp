#pragma once
// Single instance per user on this machine: the first launch listens on a Unix-domain socket
// named after the application identifier; a later launch hands its arguments and working
// folder over to it and ends. Only peers of the same user are heard or believed.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::instance {

struct Launch {
  std::vector<std::string> args;  // including the program name
  std::string cwd;
};

// This process's arguments (from /proc/self/cmdline) and working folder.
Launch current_launch();

// The socket of the identifier: in $XDG_RUNTIME_DIR, else in a private folder of this user's
// cache folder ($XDG_CACHE_HOME or ~/.cache), "<identifier>-instance", made 0700 (or closed to
// others when it is this user's and open to them; another user's, or one holding anything of
// another user's, is refused).
[[nodiscard]] std::expected<std::filesystem::path, std::string> socket_path(
    const std::string& identifier);

// The running instance's end: hears later launches on a thread of its own.
class Server {
 public:
  Server(int fd, std::filesystem::path path, std::function<void(Launch)> on_launch);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  struct Listener;
  std::filesystem::path path_;
  std::shared_ptr<Listener> listener_;
};

struct Claimed {
  // None when the launch was handed over to the running instance.
  std::unique_ptr<Server> server;
  bool handed_over() const { return !server; }
};

// Hands the launch over to the running instance, or, when none answers, becomes the running
// instance (replacing a stale socket). `on_launch` is called on the server's thread.
[[nodiscard]] std::expected<Claimed, std::string> claim(const std::string& identifier,
                                                        const Launch& launch,
                                                        std::function<void(Launch)> on_launch);

}  // namespace platform::instance
