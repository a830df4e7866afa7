#pragma once
// RAII for an open directory stream.
#include <dirent.h>

#include <memory>

namespace velto::computer::files::detail {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Whether a directory entry is one of the "." and ".." links.
inline bool is_dot_link(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace velto::computer::files::detail
