#pragma once
// Opening a resolved path so that the file used is the one the home-folder rules judged. The
// path is walked down from the home folder one name at a time and no symbolic link is followed
// (the canonical path has none, so a link met on the way appeared after the checks); the opened
// file's own location is then judged again, which catches a folder moved away mid-walk.
#include <filesystem>
#include <string>

#include "computer/error.hpp"
#include "platform/unique_fd.hpp"

namespace velto::computer::files::detail {

// The folder that holds the last name of a resolved path, reached from the home folder.
struct ParentFolder {
  platform::UniqueFd fd;  // for lookups below it only
  std::string name;       // the last name; "." when the path is the home folder itself
  std::string home;       // the canonical home folder the walk started from
};

// Walks to the folder holding `path`, which must lie in the home folder. With make_folders,
// each missing folder on the way is created (mode 0777 before the umask), and a missing home
// folder too. Failures give the system's error text.
[[nodiscard]] Result<ParentFolder> open_parent(const std::filesystem::path& path,
                                               bool make_folders);

// Refuses an open file that now lies outside the home folder or in a private place, with the
// same messages as the path checks.
[[nodiscard]] Result<void> check_location(int fd, const std::string& home);

// Opens a resolved path that exists: walks to its folder, opens the last name with `flags`
// without following a link (a link found there is refused with the system's text for it) and
// checks where the opened file lies.
[[nodiscard]] Result<platform::UniqueFd> open_checked(const std::filesystem::path& path, int flags);

// A path that opens the very file behind a descriptor again, for libraries that take a path.
std::string descriptor_path(int fd);

}  // namespace velto::computer::files::detail
