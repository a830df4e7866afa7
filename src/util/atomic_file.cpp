#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "util/os_error.hpp"

namespace velto::util {
namespace {

std::expected<void, std::string> failure(int error_number) {
  return std::unexpected(os_error_text(error_number));
}

// Writes everything, going on after short writes and interruptions.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Creates a sibling of `path` that did not exist, open for writing; -1 with errno on failure.
int create_sibling(const std::filesystem::path& path, mode_t mode, std::string& name) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = path.string() + ".tmp-";
    for (int i = 0; i < 8; ++i) name += kDigits[random() % 36];
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view bytes, mode_t mode) {
  std::string sibling;
  const int fd = create_sibling(path, mode, sibling);
  if (fd < 0) return failure(errno);

  int error = write_all(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(sibling.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(sibling.c_str());
    return failure(error);
  }

  // The rename itself reaches the disk with the folder's entry.
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace velto::util
