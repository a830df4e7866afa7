#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string_view>
#include <system_error>

#include "util/os_error.hpp"

namespace velto::util {
namespace {

std::unexpected<std::string> failure(int error_number) {
  return std::unexpected(os_error_text(error_number));
}

// A sibling's name: the target's, this marker and random characters of these digits.
constexpr std::string_view kMarker = ".tmp-";
constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kRandomLength = 8;

// Whether `name` is a name that create_sibling gives a sibling of a file named `target`.
bool is_sibling_name(std::string_view name, std::string_view target) {
  if (!name.starts_with(target)) return false;
  name.remove_prefix(target.size());
  if (!name.starts_with(kMarker)) return false;
  name.remove_prefix(kMarker.size());
  return name.size() == kRandomLength && name.find_first_not_of(kDigits) == std::string_view::npos;
}

// Creates a sibling of `path` that did not exist; -1 with errno on failure.
int create_sibling(const std::filesystem::path& path, mode_t mode, std::string& name) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = path.string() + std::string(kMarker);
    for (std::size_t i = 0; i < kRandomLength; ++i) name += kDigits[random() % kDigits.size()];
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

void remove_left_siblings(const std::filesystem::path& target) {
  const auto folder = target.has_parent_path() ? target.parent_path() : ".";
  const auto name = target.filename().string();
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (!is_sibling_name(it->path().filename().string(), name)) continue;
    // The entry's own type (lstat): a link is a link, whatever it points to. Unlinking a name
    // never follows a link, should the entry change in between.
    std::error_code unknown;
    if (it->symlink_status(unknown).type() == std::filesystem::file_type::regular)
      ::unlink(it->path().c_str());
  }
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view bytes, mode_t mode) {
  auto file = SiblingFile::create(path, mode);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->write(bytes); !written) return written;
  return file->commit();
}

}  // namespace velto::util
