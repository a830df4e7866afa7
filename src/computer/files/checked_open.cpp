#include "computer/files/checked_open.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "computer/files/home.hpp"
#include "util/os_error.hpp"

namespace velto::computer::files::detail {
namespace {

// Folders are opened for lookups only: no read access to them is needed to pass through.
constexpr int kFolder = O_PATH | O_DIRECTORY | O_CLOEXEC;

ComputerError os_error(int error_number) {
  return ComputerError::message_only(util::os_error_text(error_number));
}

// A folder below `parent`, never through a link; with `make`, created first when missing.
// Something other than a folder at that name reads as what creating a folder there would say.
[[nodiscard]] std::expected<platform::UniqueFd, int> open_folder(int parent,
                                                                 const std::string& name,
                                                                 bool make) {
  platform::UniqueFd folder(::openat(parent, name.c_str(), kFolder | O_NOFOLLOW));
  if (folder) return folder;
  if (!make || (errno != ENOENT && errno != ENOTDIR)) return std::unexpected(errno);
  if (errno == ENOENT && ::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
    return std::unexpected(errno);
  }
  folder = platform::UniqueFd(::openat(parent, name.c_str(), kFolder | O_NOFOLLOW));
  if (folder) return folder;
  return std::unexpected(errno == ENOTDIR ? EEXIST : errno);
}

// The home folder, trusted as it stands; with `make`, created (with any missing folders above
// it) when it does not exist yet.
[[nodiscard]] std::expected<platform::UniqueFd, int> open_home(const std::string& home, bool make) {
  platform::UniqueFd folder(::open(home.c_str(), kFolder));
  if (folder) return folder;
  if (!make || errno != ENOENT) return std::unexpected(errno);
  std::error_code error;
  std::filesystem::create_directories(home, error);
  if (error) return std::unexpected(error.value());
  folder = platform::UniqueFd(::open(home.c_str(), kFolder));
  if (folder) return folder;
  return std::unexpected(errno);
}

}  // namespace

Result<ParentFolder> open_parent(const std::filesystem::path& path, bool make_folders) {
  auto home = canonical_home();
  if (!home) return std::unexpected(ComputerError::message_only("Could not find the home folder."));
  auto folder = open_home(*home, make_folders);
  if (!folder) return std::unexpected(os_error(folder.error()));
  // A home folder that was just made has a canonical form now.
  if (auto now = canonical_home()) home = std::move(now);

  const auto parts = components(path.native());
  const auto depth = inside_home(parts, components(*home));
  if (!depth) return std::unexpected(depth.error());
  if (*depth == parts.size()) return ParentFolder{std::move(*folder), ".", std::move(*home)};
  for (std::size_t i = *depth; i + 1 < parts.size(); ++i) {
    auto next = open_folder(folder->get(), std::string(parts[i]), make_folders);
    if (!next) return std::unexpected(os_error(next.error()));
    folder = std::move(next);
  }
  return ParentFolder{std::move(*folder), std::string(parts.back()), std::move(*home)};
}

Result<void> check_location(int fd, const std::string& home) {
  std::string where(4096, '\0');
  const ssize_t n = ::readlink(descriptor_path(fd).c_str(), where.data(), where.size());
  if (n < 0) return std::unexpected(os_error(errno));
  if (static_cast<std::size_t>(n) == where.size()) {
    return std::unexpected(os_error(ENAMETOOLONG));
  }
  where.resize(static_cast<std::size_t>(n));
  if (auto judged = inside_home(components(where), components(home)); !judged) {
    return std::unexpected(judged.error());
  }
  return {};
}

Result<platform::UniqueFd> open_checked(const std::filesystem::path& path, int flags) {
  auto parent = open_parent(path, false);
  if (!parent) return std::unexpected(parent.error());
  platform::UniqueFd file(
      ::openat(parent->fd.get(), parent->name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
  if (!file) return std::unexpected(os_error(errno));
  // Only a descriptor for lookups can stand for a link itself; nothing is used through one.
  struct stat st {};
  if ((flags & O_PATH) != 0 && ::fstat(file.get(), &st) == 0 && S_ISLNK(st.st_mode)) {
    return std::unexpected(os_error(ELOOP));
  }
  if (auto checked = check_location(file.get(), parent->home); !checked) {
    return std::unexpected(checked.error());
  }
  return file;
}

std::string descriptor_path(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace velto::computer::files::detail
