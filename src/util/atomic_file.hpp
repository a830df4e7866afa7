#pragma once
// Stored files are replaced whole: the new bytes go to a sibling file that is then renamed over
// the old one, so a crash or a full disk mid-write leaves either the old file or the new one,
// never half of either.
#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velto::util {

// A new file "<name>.tmp-<random>" beside a target, which it replaces only when committed; one
// that is dropped before, or whose commit fails, is removed. Errors are the system's text.
class SiblingFile {
 public:
  // Creates the sibling with permission bits `mode` before the process's file-creation mask.
  // The folder must exist.
  [[nodiscard]] static std::expected<SiblingFile, std::string> create(
      const std::filesystem::path& target, mode_t mode);

  SiblingFile(SiblingFile&& other) noexcept;
  SiblingFile& operator=(SiblingFile&&) = delete;
  ~SiblingFile();

  // Open for reading and writing.
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  [[nodiscard]] std::expected<void, std::string> write(std::string_view bytes);
  // Flushes the bytes to disk, sets the permission bits to exactly `mode` when given, and renames
  // the sibling over the target.
  [[nodiscard]] std::expected<void, std::string> commit(std::optional<mode_t> mode = std::nullopt);

 private:
  SiblingFile(std::filesystem::path target, std::filesystem::path path, int fd)
      : target_(std::move(target)), path_(std::move(path)), fd_(fd) {}
  void discard();

  std::filesystem::path target_;
  std::filesystem::path path_;
  int fd_ = -1;
};

// Removes the sibling files of `target` that a process ended before it committed or dropped
// them left behind: regular files named "<name>.tmp-<random>" as SiblingFile names them, in the
// target's folder. Links and anything else are left alone, and no link is followed. Best effort:
// what cannot be removed stays.
void remove_left_siblings(const std::filesystem::path& target);

// Writes `bytes` to `path`: a new sibling file is created with permission bits `mode` before the
// process's file-creation mask, written, flushed to disk and renamed over `path`. The folder
// must exist. On failure the old file is untouched, the sibling is removed and the error is the
// system's text.
[[nodiscard]] std::expected<void, std::string> write_file_atomically(
    const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

}  // namespace velto::util
