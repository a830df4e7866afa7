#pragma once
// Reading an open file up to a limit: the one read loop of the file readers.
#include <cstddef>
#include <expected>
#include <string>

namespace velto::util {

// The bytes of the descriptor from where it stands until its end or until `limit` bytes, which
// ever comes first; an interrupted read is retried. The error is the OS error number.
[[nodiscard]] std::expected<std::string, int> read_at_most(int fd, std::size_t limit);

}  // namespace velto::util
