#pragma once
// Reading one of the small files the program keeps in its data folder. Whatever stands at the
// path, the read neither waits nor throws: only a regular file of a sensible size is read.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace velto::util {

// The largest stored file that is read; far above any file the program writes itself.
inline constexpr std::size_t kMaxStoredFileBytes = 1024 * 1024;

// The whole file's bytes. A folder, a named pipe, a socket, a device, a file that cannot be
// opened or one larger than kMaxStoredFileBytes is an error, with the system's text where there
// is one.
[[nodiscard]] std::expected<std::string, std::string> read_stored_file(
    const std::filesystem::path& path);

}  // namespace velto::util
