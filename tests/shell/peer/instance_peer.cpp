// A later launch of the program as far as single instance goes: claims the instance with its
// own arguments and tells by its exit status what happened.
//   0  handed over to the running instance
//   3  no instance answered: this launch became the running instance
//   4  the claim failed (the error is printed)
//   5  (with --uid=N as the first argument) the running instance did not take the hand-over
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "linux/single_instance.hpp"

int main(int argc, char** argv) {
  const char* identifier = std::getenv("PEER_IDENTIFIER");
  if (!identifier) return 2;
  auto launch = platform::instance::current_launch();
  if (argc > 1 && std::string(argv[1]).starts_with("--uid=")) {
    // Another user's launch speaking the hand-over protocol straight to the socket.
    if (setuid(static_cast<uid_t>(std::stoul(argv[1] + 6))) != 0) return 2;
    const std::string path =
        std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + identifier + ".sock";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 2;
    const char message[] = "/\0velto-desktop\0velto://auth/callback\0";
    if (send(fd, message, sizeof message - 1, MSG_NOSIGNAL) != sizeof message - 1) return 5;
    shutdown(fd, SHUT_WR);
    char ack = 0;
    return recv(fd, &ack, 1, 0) == 1 ? 0 : 5;
  }
  auto claimed = platform::instance::claim(identifier, launch, nullptr);
  if (!claimed) {
    std::fprintf(stderr, "%s\n", claimed.error().c_str());
    return 4;
  }
  return claimed->handed_over() ? 0 : 3;
}
