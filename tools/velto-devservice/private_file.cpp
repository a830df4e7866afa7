#include "private_file.hpp"

#include <fcntl.h>

#include <cerrno>

#include "util/atomic_file.hpp"
#include "util/os_error.hpp"

namespace velto::devservice {
namespace {

constexpr mode_t kUserAlone = 0600;

}  // namespace

std::expected<platform::UniqueFd, std::string> replace_with_private_file(
    const std::filesystem::path& path, std::string_view bytes) {
  auto file = util::SiblingFile::create(path, kUserAlone);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->write(bytes); !written) return std::unexpected(written.error());
  // The commit closes the sibling's own descriptor; this one stays open on the same file.
  platform::UniqueFd kept(::fcntl(file->fd(), F_DUPFD_CLOEXEC, 0));
  if (!kept) return std::unexpected(util::os_error_text(errno));
  if (auto committed = file->commit(kUserAlone); !committed)
    return std::unexpected(committed.error());
  return kept;
}

}  // namespace velto::devservice
