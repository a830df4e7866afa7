#include "update/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/os_error.hpp"

namespace velto::update {

std::expected<MappedFile, std::string> MappedFile::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(util::os_error_text(errno));
  struct stat st {};
  void* data = nullptr;
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = EINVAL;
  } else if (st.st_size > 0) {
    data = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
      error = errno;
      data = nullptr;
    }
  }
  // The mapping keeps the file; the descriptor is no longer needed.
  ::close(fd);
  if (error != 0) return std::unexpected(util::os_error_text(error));
  const auto size = data != nullptr ? static_cast<std::size_t>(st.st_size) : 0;
  // Read once from start to end: the system may read ahead and drop pages behind.
  if (data != nullptr) ::madvise(data, size, MADV_SEQUENTIAL);
  return MappedFile(data, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

std::span<const unsigned char> MappedFile::bytes() const {
  return {static_cast<const unsigned char*>(data_), size_};
}

}  // namespace velto::update
