// Name search below a folder: depth first, links never followed, pruned names cut whole subtrees,
// bounded by depth, match count and time.
#include "computer/files/search.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "computer/files/checked_open.hpp"
#include "computer/files/dir_handle.hpp"
#include "computer/files/home.hpp"
#include "computer/files/resolve.hpp"
#include "util/text.hpp"

namespace velto::computer::files {
namespace {

constexpr int kMaxDepth = 8;
constexpr std::size_t kMaxMatches = 50;
constexpr std::chrono::seconds kMaxTime{6};

class Walk {
 public:
  Walk(std::string needle, std::chrono::steady_clock::time_point start)
      : needle_(std::move(needle)), start_(start) {}

  // Visits the entries of the open folder `path` (at depth - 1); false once the walk is over.
  bool folder(platform::UniqueFd fd, std::string& path, int depth) {
    detail::DirHandle dir(::fdopendir(fd.get()));
    if (!dir) return true;
    fd.release();  // the stream owns it now
    while (const dirent* item = ::readdir(dir.get())) {
      const char* name = item->d_name;
      if (detail::is_dot_link(name)) continue;
      const std::string lower = detail::lower_name(name);
      if (detail::pruned_lower(lower)) continue;
      if (over()) return false;
      const bool is_dir = entry_is_dir(::dirfd(dir.get()), item);
      const std::size_t base = path.size();
      path += '/';
      path += name;
      if (lower.find(needle_) != std::string::npos) {
        matches_.push_back(
            {{"kind", is_dir ? "folder" : "file"}, {"path", display(std::filesystem::path(path))}});
      }
      if (is_dir && depth < kMaxDepth) {
        platform::UniqueFd child(
            ::openat(::dirfd(dir.get()), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child && !folder(std::move(child), path, depth + 1)) return false;
      }
      path.resize(base);
    }
    return true;
  }

  util::Json take_matches() { return std::move(matches_); }

 private:
  bool over() const {
    return matches_.size() >= kMaxMatches || std::chrono::steady_clock::now() - start_ > kMaxTime;
  }

  // The entry's own type; links are never folders.
  static bool entry_is_dir(int dir_fd, const dirent* item) {
    if (item->d_type != DT_UNKNOWN) return item->d_type == DT_DIR;
    struct stat st {};
    return ::fstatat(dir_fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
  }

  std::string needle_;
  std::chrono::steady_clock::time_point start_;
  util::Json matches_ = util::Json::array();
};

}  // namespace

JsonResult search(std::string_view query, std::optional<std::string_view> folder) {
  auto resolved = resolve(folder.value_or("~"), true);
  if (!resolved) return std::unexpected(resolved.error());
  std::string needle = detail::lower_name(util::trim(query));
  if (needle.empty()) return std::unexpected(ComputerError::message_only("query is required."));

  Walk walk(std::move(needle), std::chrono::steady_clock::now());
  std::string path = resolved->path.native();
  if (path == "/") path.clear();  // entries are joined as path + "/" + name
  // The root is opened from the home folder like every other path, and the walk below it never
  // follows a link, so no folder swapped for a link can lead the walk elsewhere.
  if (auto root = detail::open_checked(resolved->path, O_PATH)) {
    platform::UniqueFd fd(::openat(root->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) walk.folder(std::move(fd), path, 1);
  }
  return util::Json{{"matches", walk.take_matches()},
                    {"query", std::string(query)},
                    {"under", display(resolved->path)}};
}

}  // namespace velto::computer::files
