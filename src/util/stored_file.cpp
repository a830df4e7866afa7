#include "util/stored_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/unique_fd.hpp"
#include "util/os_error.hpp"

namespace velto::util {

std::expected<std::string, std::string> read_stored_file(const std::filesystem::path& path) {
  // Opened without waiting, so that a named pipe without a writer returns at once; what was
  // opened is then checked on the descriptor itself.
  const platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file) return std::unexpected(os_error_text(errno));
  const int fd = file.get();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(os_error_text(errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected("not a regular file");
  const auto too_large = [] {
    return std::unexpected("larger than " + std::to_string(kMaxStoredFileBytes) + " bytes");
  };
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxStoredFileBytes) return too_large();
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  // The file may grow while it is read: one byte past the limit is enough to refuse it.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  while (bytes.size() <= kMaxStoredFileBytes) {
    const std::size_t want = std::min(sizeof buffer, kMaxStoredFileBytes + 1 - bytes.size());
    const ssize_t n = ::read(fd, buffer, want);
    if (n == 0) return bytes;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return too_large();
}

}  // namespace velto::util
