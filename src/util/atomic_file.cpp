#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "util/os_error.hpp"

namespace velto::util {
namespace {

std::unexpected<std::string> failure(int error_number) {
  return std::unexpected(os_error_text(error_number));
}

// Creates a sibling of `path` that did not exist; -1 with errno on failure.
int create_sibling(const std::filesystem::path& path, mode_t mode, std::string& name) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = path.string() + ".tmp-";
    for (int i = 0; i < 8; ++i) name += kDigits[random() % 36];
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::expected<SiblingFile, std::string> SiblingFile::create(const std::filesystem::path& target,
                                                            mode_t mode) {
  std::string name;
  const int fd = create_sibling(target, mode, name);
  if (fd < 0) return failure(errno);
  return SiblingFile(target, name, fd);
}

SiblingFile::SiblingFile(SiblingFile&& other) noexcept
    : target_(std::move(other.target_)), path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = -1;
  other.path_.clear();
}

SiblingFile::~SiblingFile() {
  discard();
}

void SiblingFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

std::expected<void, std::string> SiblingFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, std::string> SiblingFile::commit(std::optional<mode_t> mode) {
  int error = 0;
  if (::fsync(fd_) != 0) error = errno;
  if (error == 0 && mode && ::fchmod(fd_, *mode) != 0) error = errno;
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error == 0 && ::rename(path_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    discard();
    return failure(error);
  }
  path_.clear();

  // The rename itself reaches the disk with the folder's entry.
  const std::string folder = target_.has_parent_path() ? target_.parent_path().string() : ".";
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view bytes, mode_t mode) {
  auto file = SiblingFile::create(path, mode);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->write(bytes); !written) return written;
  return file->commit();
}

}  // namespace velto::util
