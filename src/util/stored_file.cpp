#include "util/stored_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/unique_fd.hpp"
#include "util/bounded_read.hpp"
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
  auto bytes = read_at_most(fd, kMaxStoredFileBytes + 1);
  if (!bytes) return std::unexpected(os_error_text(bytes.error()));
  if (bytes->size() > kMaxStoredFileBytes) return too_large();
  return std::move(*bytes);
}

}  // namespace velto::util
