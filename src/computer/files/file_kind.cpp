#include "computer/files/file_kind.hpp"

#include <sys/stat.h>

namespace velto::computer::files::detail {
namespace {

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "a special file";
}

}  // namespace

std::optional<std::string> not_a_regular_file(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  return std::string(kind_of(mode)) + ", not a regular file";
}

ComputerError special_file_refusal(const std::string& description) {
  return ComputerError::message_only("That is " + description + ".");
}

}  // namespace velto::computer::files::detail
