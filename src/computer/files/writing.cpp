// Writing plain-text files below the home folder. Every refusal comes before the disk is touched.
#include "computer/files/writing.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include "computer/files/checked_open.hpp"
#include "computer/files/file_kind.hpp"
#include "computer/files/home.hpp"
#include "computer/files/resolve.hpp"
#include "util/os_error.hpp"
#include "util/quoted.hpp"

namespace velto::computer::files {
namespace {

constexpr std::array<std::string_view, 10> kWritable = {"txt",  "md",  "csv",  "tsv", "json",
                                                        "html", "xml", "yaml", "yml", "log"};
constexpr std::size_t kMaxContent = 1'000'000;

ComputerError os_error(int error_number) {
  return ComputerError::message_only(util::os_error_text(error_number));
}

std::string extension_refusal() {
  std::string list;
  for (std::string_view ext : kWritable) {
    if (!list.empty()) list += ", ";
    list += ext;
  }
  return "I can only write text files (" + list +
         "). For Word/Excel, open the app and type instead.";
}

bool writable_name(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = detail::lower_name(std::string_view(name).substr(dot + 1));
  for (std::string_view allowed : kWritable) {
    if (ext == allowed) return true;
  }
  return false;
}

// The type of what stands at the path, looked up from the home folder like the write; none when
// nothing does (or it cannot be looked up, which the write itself then reports).
std::optional<mode_t> standing(const std::filesystem::path& path) {
  auto parent = detail::open_parent(path, false);
  struct stat st {};
  if (!parent || ::fstatat(parent->fd.get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return st.st_mode;
}

// Refuses a folder, and a pipe, socket or device, which a write could wait on without end. A
// symbolic link is left to the open, which never follows one.
[[nodiscard]] Result<void> refuse_standing(mode_t mode) {
  if (S_ISDIR(mode)) return std::unexpected(ComputerError::message_only("That path is a folder."));
  if (S_ISLNK(mode)) return {};
  if (auto special = detail::not_a_regular_file(mode)) {
    return std::unexpected(detail::special_file_refusal(*special));
  }
  return {};
}

[[nodiscard]] Result<void> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

JsonResult write(std::string_view raw, std::string_view content, std::string_view mode) {
  auto resolved = resolve(raw, false);
  if (!resolved) return std::unexpected(resolved.error());
  const std::filesystem::path& path = resolved->path;

  if (!writable_name(path))
    return std::unexpected(ComputerError::message_only(extension_refusal()));
  if (content.size() > kMaxContent) {
    return std::unexpected(ComputerError::message_only("Content is larger than 1 MB."));
  }
  if (const auto what = standing(path)) {
    if (auto refused = refuse_standing(*what); !refused) return std::unexpected(refused.error());
  }
  // The file is opened in the folder reached from the home folder, never through a link, so
  // that what is written is what the checks passed. Opened without waiting, so that a pipe put
  // there since the check cannot hold the open either; what was opened is checked again.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  if (mode == "create") {
    flags |= O_EXCL;
  } else if (mode == "overwrite") {
    flags |= O_TRUNC;
  } else if (mode == "append") {
    flags |= O_APPEND;
  } else {
    return std::unexpected(ComputerError::message_only(
        "mode must be create, overwrite or append (got \"" + util::quoted(mode) + "\")."));
  }
  auto parent = detail::open_parent(path, true);
  if (!parent) return std::unexpected(parent.error());

  platform::UniqueFd file(::openat(parent->fd.get(), parent->name.c_str(), flags, 0666));
  if (!file) {
    if (errno == EEXIST) {
      return std::unexpected(ComputerError::message_only(
          "That file already exists. Use mode \"overwrite\" or \"append\"."));
    }
    return std::unexpected(os_error(errno));
  }
  if (auto checked = detail::check_location(file.get(), parent->home); !checked) {
    return std::unexpected(checked.error());
  }
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return std::unexpected(os_error(errno));
  if (auto special = detail::not_a_regular_file(st.st_mode)) {
    return std::unexpected(detail::special_file_refusal(*special));
  }
  auto written = write_all(file.get(), content);
  // A failed close can be the first report of a failed write.
  int close_error = ::close(file.release()) == 0 ? 0 : errno;
  if (close_error == EINTR) close_error = 0;
  if (!written) return std::unexpected(written.error());
  if (close_error != 0) return std::unexpected(os_error(close_error));
  return util::Json{{"bytes", static_cast<std::uint64_t>(content.size())},
                    {"mode", std::string(mode)},
                    {"path", display(path)}};
}

}  // namespace velto::computer::files
