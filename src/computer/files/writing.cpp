// Writing plain-text files below the home folder. Every refusal comes before the disk is touched.
#include "computer/files/writing.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "computer/files/home.hpp"
#include "computer/files/resolve.hpp"
#include "util/os_error.hpp"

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

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and each missing folder above it. Only missing levels are touched: an
// existing folder higher up may well refuse a new entry (a read-only volume) and is left alone.
[[nodiscard]] Result<void> make_folders(const std::filesystem::path& folder) {
  if (folder.empty() || is_folder(folder.native())) return {};
  if (::mkdir(folder.c_str(), 0777) == 0) return {};
  int error = errno;
  if (error == ENOENT && folder.has_relative_path()) {
    if (auto above = make_folders(folder.parent_path()); !above) return above;
    if (::mkdir(folder.c_str(), 0777) == 0) return {};
    error = errno;
  }
  if (is_folder(folder.native())) return {};
  return std::unexpected(os_error(error));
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
  if (is_folder(path.native())) {
    return std::unexpected(ComputerError::message_only("That path is a folder."));
  }
  // The last name of a canonical path is never a link, so O_NOFOLLOW only refuses a link that
  // appeared after the path was resolved. Opened without waiting, so that a named pipe without a
  // reader fails at once instead of holding the worker; writes then block as usual.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  if (mode == "create") {
    flags |= O_EXCL;
  } else if (mode == "overwrite") {
    flags |= O_TRUNC;
  } else if (mode == "append") {
    flags |= O_APPEND;
  } else {
    return std::unexpected(ComputerError::message_only(
        "mode must be create, overwrite or append (got \"" + std::string(mode) + "\")."));
  }
  if (auto made = make_folders(path.parent_path()); !made) return std::unexpected(made.error());

  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    if (errno == EEXIST) {
      return std::unexpected(ComputerError::message_only(
          "That file already exists. Use mode \"overwrite\" or \"append\"."));
    }
    return std::unexpected(os_error(errno));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  auto written = write_all(fd, content);
  // A failed close can be the first report of a failed write.
  int close_error = ::close(fd) == 0 ? 0 : errno;
  if (close_error == EINTR) close_error = 0;
  if (!written) return std::unexpected(written.error());
  if (close_error != 0) return std::unexpected(os_error(close_error));
  return util::Json{{"bytes", static_cast<std::uint64_t>(content.size())},
                    {"mode", std::string(mode)},
                    {"path", display(path)}};
}

}  // namespace velto::computer::files
