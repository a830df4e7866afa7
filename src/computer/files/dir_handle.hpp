#pragma once
// RAII for an open directory stream.
#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <expected>
#include <memory>

#include "platform/unique_fd.hpp"

namespace velto::computer::files::detail {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Opens the folder behind a descriptor (one for lookups only will do) for reading its entries;
// the error is the system's error number.
[[nodiscard]] inline std::expected<DirHandle, int> read_folder(int folder) {
  platform::UniqueFd fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  DirHandle dir(::fdopendir(fd.get()));
  if (!dir) return std::unexpected(errno);
  fd.release();  // the stream owns it now
  return dir;
}

// Whether a directory entry is one of the "." and ".." links.
inline bool is_dot_link(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace velto::computer::files::detail
