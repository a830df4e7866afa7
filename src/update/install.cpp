#include "update/install.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "util/os_error.hpp"

namespace velto::update {

std::expected<void, std::string> install_verified(const std::filesystem::path& program,
                                                  const Download& download, const Verify& verify) {
  const auto failed = [&program](std::string_view what, const std::string& why) {
    return std::unexpected(std::string(what) + " " + program.string() + ": " + why);
  };
  struct stat installed {};
  if (::stat(program.c_str(), &installed) != 0)
    return failed("cannot find the installed program", util::os_error_text(errno));
  auto file = util::SiblingFile::create(program, 0600);
  if (!file) return failed("cannot write beside", file.error());
  if (auto done = download(*file); !done) return std::unexpected(done.error());
  if (auto verified = verify(file->path()); !verified) return std::unexpected(verified.error());
  if (auto done = file->commit(installed.st_mode & 07777); !done)
    return failed("cannot replace", done.error());
  return {};
}

}  // namespace velto::update
