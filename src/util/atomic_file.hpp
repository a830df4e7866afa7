#pragma once
// Stored files are replaced whole: the new bytes go to a sibling file that is then renamed over
// the old one, so a crash or a full disk mid-write leaves either the old file or the new one,
// never half of either.
#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velto::util {

// Writes `bytes` to `path`: a new sibling "<name>.tmp-<random>" is created with permission bits
// `mode` before the process's file-creation mask, written, flushed to disk and renamed over
// `path`. The folder must exist. On failure the old file is untouched, the sibling is removed
// and the error is the system's text.
[[nodiscard]] std::expected<void, std::string> write_file_atomically(
    const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

}  // namespace velto::util
