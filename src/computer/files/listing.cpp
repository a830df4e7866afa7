// Listing one folder: names, kinds, sizes and times of its entries, without following links.
#include "computer/files/listing.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "computer/files/checked_open.hpp"
#include "computer/files/dir_handle.hpp"
#include "computer/files/resolve.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

namespace velto::computer::files {
namespace {

constexpr std::size_t kMaxEntries = 300;

util::Json entry_json(int dir_fd, const char* name) {
  util::Json entry = {{"name", util::decode_lossy(name)},
                      {"kind", "file"},
                      {"size", nullptr},
                      {"modified", nullptr}};
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return entry;
  if (S_ISDIR(st.st_mode)) entry["kind"] = "folder";
  if (S_ISREG(st.st_mode)) entry["size"] = static_cast<std::uint64_t>(st.st_size);
  if (st.st_mtim.tv_sec >= 0) entry["modified"] = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
  return entry;
}

}  // namespace

JsonResult list(std::string_view raw) {
  auto resolved = resolve(raw, true);
  if (!resolved) return std::unexpected(resolved.error());
  // The folder the checks passed is opened from the home folder, never through a link.
  auto folder = detail::open_checked(resolved->path, O_PATH);
  if (!folder) return std::unexpected(folder.error());
  struct stat st {};
  if (::fstat(folder->get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::unexpected(
        ComputerError::message_only("That is a file, not a folder. Use user_computer_read_file."));
  }
  auto dir = detail::read_folder(folder->get());
  if (!dir) return std::unexpected(ComputerError::message_only(util::os_error_text(dir.error())));

  util::Json entries = util::Json::array();
  while (entries.size() < kMaxEntries) {
    const dirent* item = ::readdir(dir->get());
    if (item == nullptr) break;
    if (detail::is_dot_link(item->d_name) || skip(item->d_name)) continue;
    entries.push_back(entry_json(::dirfd(dir->get()), item->d_name));
  }
  const bool truncated = entries.size() == kMaxEntries;
  return util::Json{
      {"entries", std::move(entries)}, {"path", display(resolved->path)}, {"truncated", truncated}};
}

}  // namespace velto::computer::files
