#include "linux/single_instance.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <utility>

#include "platform/unique_fd.hpp"

namespace platform::instance {
namespace {

constexpr std::size_t kMaxMessage = 1 << 20;
// The running instance's answer: one byte that takes the launch, or a refusal and its reason.
constexpr char kAck = '\x01';
constexpr char kRefused = '\x02';
// The socket's own folder, where there is no runtime folder: the user's alone.
constexpr mode_t kPrivateFolderMode = 0700;
// How long a launch waits for the lock that launches starting together take turns with. A
// launch holds it only while it hands over or binds, which the hand-over's time-out bounds.
constexpr auto kLockWait = std::chrono::seconds(5);
// How often a waiting launch tries the lock again.
constexpr auto kLockRetry = std::chrono::milliseconds(50);

std::string errno_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

// The address of the socket at `path`. A path longer than an address holds is reached through
// a descriptor of its folder instead (/proc/self/fd/<n>/<name>), which the address keeps open.
class Address {
 public:
  [[nodiscard]] static std::expected<Address, std::string> of(const std::filesystem::path& path) {
    Address address;
    address.addr_.sun_family = AF_UNIX;
    std::string text = path.native();
    if (text.size() >= sizeof address.addr_.sun_path) {
      address.folder_ =
          UniqueFd(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!address.folder_)
        return std::unexpected("cannot open " + path.parent_path().string() + ": " +
                               errno_text(errno));
      text =
          "/proc/self/fd/" + std::to_string(address.folder_.get()) + "/" + path.filename().string();
      if (text.size() >= sizeof address.addr_.sun_path)
        return std::unexpected("socket path too long: " + path.string());
    }
    std::memcpy(address.addr_.sun_path, text.c_str(), text.size() + 1);
    return address;
  }

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t size() const { return sizeof addr_; }

 private:
  sockaddr_un addr_{};
  UniqueFd folder_;
};

bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
  return cred.uid == getuid();
}

void set_timeout(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = timeout.count() / 1000;
  tv.tv_usec = (timeout.count() % 1000) * 1000;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The message: the working folder, then each argument, each ended by a NUL byte.
std::string encode(const Launch& launch) {
  std::string out = launch.cwd;
  out.push_back('\0');
  for (const auto& arg : launch.args) {
    out += arg;
    out.push_back('\0');
  }
  return out;
}

std::optional<Launch> decode(std::string_view bytes) {
  if (bytes.empty() || bytes.back() != '\0') return std::nullopt;
  Launch launch;
  bool first = true;
  while (!bytes.empty()) {
    auto end = bytes.find('\0');
    auto part = std::string(bytes.substr(0, end));
    if (first)
      launch.cwd = std::move(part);
    else
      launch.args.push_back(std::move(part));
    first = false;
    bytes.remove_prefix(end + 1);
  }
  return launch;
}

// What became of a hand-over: taken by the running instance, no instance listening at all,
// or an instance that accepted the connection but did not take the launch (and why not).
struct HandOver {
  enum class Outcome { Taken, NobodyListens, NotTaken } outcome;
  std::string why;
};

HandOver not_taken(std::string why) {
  return {HandOver::Outcome::NotTaken, std::move(why)};
}

// Hands the launch to the instance listening at the socket. A listener that accepts the
// connection is alive, whatever it answers afterwards.
HandOver hand_over(const std::filesystem::path& path, const Launch& launch) {
  auto addr = Address::of(path);
  if (!addr) return not_taken(addr.error());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return not_taken("cannot create a socket: " + errno_text(errno));
  // Also bounds the connect: a listener whose queue is full is alive but slow.
  set_timeout(fd.get(), std::chrono::seconds(5));
  if (::connect(fd.get(), addr->get(), addr->size()) != 0) {
    if (errno == ECONNREFUSED || errno == ENOENT) return {HandOver::Outcome::NobodyListens, {}};
    return not_taken("cannot reach the running instance: " + errno_text(errno));
  }
  // Only an instance of this same user is believed.
  if (!peer_is_same_user(fd.get())) return not_taken(path.string() + " is held by another user");
  // A refusal may come before the whole message is sent: the answer is read either way.
  if (write_all(fd.get(), encode(launch))) ::shutdown(fd.get(), SHUT_WR);
  std::string answer;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || answer.size() > 4096) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  if (answer.size() == 1 && answer[0] == kAck) return {HandOver::Outcome::Taken, {}};
  if (!answer.empty() && answer[0] == kRefused)
    return not_taken("the running instance refused this launch: " + answer.substr(1));
  return not_taken("the running instance did not answer this launch");
}

// The refusal of the socket's folder, and what the user can do about it.
std::string not_private(const std::filesystem::path& dir, const std::string& why) {
  return dir.string() + " is not a private folder of this user (" + why +
         "): remove it or move it aside, and start again";
}

// The name of an entry of the folder (open at `folder`) that is not this user's own, judged by
// the entry itself, never by what a link points to; none when every entry is this user's.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> foreign_entry(
    int folder, const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::directory_iterator entry("/proc/self/fd/" + std::to_string(folder), error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone meanwhile
      return std::unexpected("cannot read " + (dir / name).string() + ": " + errno_text(errno));
    }
    if (st.st_uid != getuid()) return name;
  }
  if (error)
    return std::unexpected("cannot read " + dir.string() + ": " + errno_text(error.value()));
  return std::nullopt;
}

// A folder only this user can enter, made when missing (with its missing parents, likewise
// private). One of this user's own that others may enter (e.g. in a home folder copied with its
// modes) is closed to them and taken only when everything in it is this user's too: what another
// user left there (a lock held for ever, a socket of theirs) is never used. Another user's
// folder, or anything but a folder, is refused.
[[nodiscard]] std::expected<void, std::string> ensure_private_dir(
    const std::filesystem::path& dir) {
  std::filesystem::path made;
  for (const auto& part : dir) {
    made /= part;
    if (::mkdir(made.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST)
      return std::unexpected("cannot create " + made.string() + ": " + errno_text(errno));
  }
  // Opened without following a link, so that what is checked and closed is the folder itself.
  UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) {
    if (errno == ELOOP || errno == ENOTDIR) {
      struct stat link {};
      const bool is_link = ::lstat(dir.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
      return std::unexpected(not_private(dir, is_link ? "it is a link" : "it is not a folder"));
    }
    return std::unexpected("cannot read " + dir.string() + ": " + errno_text(errno));
  }
  struct stat st {};
  if (::fstat(folder.get(), &st) != 0)
    return std::unexpected("cannot read " + dir.string() + ": " + errno_text(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(not_private(dir, "it is not a folder"));
  if (st.st_uid != getuid()) return std::unexpected(not_private(dir, "it is another user's"));
  // Closed to others before it is looked through, so that nothing of theirs comes in meanwhile.
  if ((st.st_mode & 077) != 0 && ::fchmod(folder.get(), kPrivateFolderMode) != 0)
    return std::unexpected("cannot close " + dir.string() + " to others: " + errno_text(errno));
  const auto foreign = foreign_entry(folder.get(), dir);
  if (!foreign) return std::unexpected(foreign.error());
  if (*foreign) return std::unexpected(not_private(dir, **foreign + " in it is another user's"));
  return {};
}

// Takes the lock on the open file, waiting at most kLockWait for whoever holds it.
[[nodiscard]] std::expected<void, std::string> lock_within_wait(int fd, const std::string& path) {
  const auto give_up = std::chrono::steady_clock::now() + kLockWait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK)
      return std::unexpected("cannot lock " + path + ": " + errno_text(errno));
    if (std::chrono::steady_clock::now() >= give_up) {
      return std::unexpected("cannot lock " + path + ": another process has held it for " +
                             std::to_string(kLockWait.count()) +
                             " s; end that process (or, when none runs, remove the file) and "
                             "start again");
    }
    std::this_thread::sleep_for(kLockRetry);
  }
  return {};
}

// An absolute path from the environment variable, if it holds one.
std::optional<std::filesystem::path> absolute_from(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

// This user's cache folder: $XDG_CACHE_HOME, else .cache in the home folder ($HOME, else the
// user database's).
[[nodiscard]] std::expected<std::filesystem::path, std::string> cache_dir() {
  if (auto cache = absolute_from("XDG_CACHE_HOME")) return *cache;
  if (auto home = absolute_from("HOME")) return *home / ".cache";
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return std::filesystem::path(found->pw_dir) / ".cache";
  return std::unexpected("neither XDG_RUNTIME_DIR nor a home folder is known for this user");
}

}  // namespace

struct Server::Listener {
  UniqueFd fd;
  std::function<void(Launch)> on_launch;
  std::atomic<bool> stopping{false};
  std::thread thread;

  static void refuse(int client, const std::string& why) { write_all(client, kRefused + why); }

  void serve_one(int client_fd) {
    UniqueFd client(client_fd);
    // A launch of another user is not heard.
    if (!peer_is_same_user(client.get())) return;
    set_timeout(client.get(), std::chrono::seconds(2));
    std::string message;
    char buffer[4096];
    for (;;) {
      ssize_t n = ::recv(client.get(), buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return refuse(client.get(), "the launch was not sent in time");
      if (n == 0) break;
      message.append(buffer, static_cast<std::size_t>(n));
      if (message.size() > kMaxMessage)
        return refuse(client.get(), "the launch's arguments are larger than 1 MiB");
    }
    auto launch = decode(message);
    if (!launch) return refuse(client.get(), "the launch could not be read");
    write_all(client.get(), std::string_view(&kAck, 1));
    client.reset();
    if (on_launch) on_launch(std::move(*launch));
  }

  void loop() {
    while (!stopping) {
      int client = ::accept4(fd.get(), nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        serve_one(client);
        continue;
      }
      if (stopping) break;
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors or memory: wait a little rather than spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
};

Server::Server(int fd, std::filesystem::path path, std::function<void(Launch)> on_launch)
    : path_(std::move(path)), listener_(std::make_shared<Listener>()) {
  listener_->fd = UniqueFd(fd);
  listener_->on_launch = std::move(on_launch);
  listener_->thread = std::thread([l = listener_.get()] { l->loop(); });
}

Server::~Server() {
  listener_->stopping = true;
  ::shutdown(listener_->fd.get(), SHUT_RDWR);
  if (listener_->thread.joinable()) listener_->thread.join();
  // Remove the socket only while it is still ours.
  struct stat on_disk {
  }, ours{};
  if (::lstat(path_.c_str(), &on_disk) == 0 && ::fstat(listener_->fd.get(), &ours) == 0 &&
      on_disk.st_ino == ours.st_ino && on_disk.st_dev == ours.st_dev)
    ::unlink(path_.c_str());
}

Launch current_launch() {
  Launch launch;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  while (start < bytes.size()) {
    auto end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    launch.args.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  std::error_code error;
  launch.cwd = std::filesystem::current_path(error).string();
  return launch;
}

std::expected<std::filesystem::path, std::string> socket_path(const std::string& identifier) {
  if (identifier.empty() || identifier.find('/') != std::string::npos || identifier[0] == '.')
    return std::unexpected("invalid application identifier: " + identifier);
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
    return std::filesystem::path(runtime) / (identifier + ".sock");
  // No runtime folder (su, ssh without a login session, cron): a private folder in this user's
  // own cache folder, where no other user can make it first, as one could in /tmp.
  auto cache = cache_dir();
  if (!cache) return std::unexpected(cache.error());
  const auto dir = *cache / (identifier + "-instance");
  if (auto made = ensure_private_dir(dir); !made) return std::unexpected(made.error());
  return dir / (identifier + ".sock");
}

std::expected<Claimed, std::string> claim(const std::string& identifier, const Launch& launch,
                                          std::function<void(Launch)> on_launch) {
  auto path = socket_path(identifier);
  if (!path) return std::unexpected(path.error());
  auto addr = Address::of(*path);
  if (!addr) return std::unexpected(addr.error());

  // Launches that start together take turns: the first binds, the others hand over to it.
  auto lock_path = path->string() + ".lock";
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return std::unexpected("cannot open " + lock_path + ": " + errno_text(errno));
  if (auto locked = lock_within_wait(lock.get(), lock_path); !locked)
    return std::unexpected(locked.error());

  const auto handed = hand_over(*path, launch);
  if (handed.outcome == HandOver::Outcome::Taken) return Claimed{};
  if (handed.outcome == HandOver::Outcome::NotTaken) return std::unexpected(handed.why);

  // Nothing accepts on the socket: one left there is stale. Replace it, and never anything else.
  struct stat st {};
  if (::lstat(path->c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid())
      return std::unexpected(path->string() + " exists and is not this user's socket");
    if (::unlink(path->c_str()) != 0)
      return std::unexpected("cannot remove the stale " + path->string() + ": " +
                             errno_text(errno));
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected("cannot create a socket: " + errno_text(errno));
  if (::bind(fd.get(), addr->get(), addr->size()) != 0)
    return std::unexpected("cannot bind " + path->string() + ": " + errno_text(errno));
  ::chmod(path->c_str(), 0600);
  if (::listen(fd.get(), 16) != 0)
    return std::unexpected("cannot listen on " + path->string() + ": " + errno_text(errno));
  return Claimed{std::make_unique<Server>(fd.release(), *path, std::move(on_launch))};
}

}  // namespace platform::instance
