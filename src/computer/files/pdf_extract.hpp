#pragma once
// The PDF text extractor: poppler, page by page in reading order. The program runs it in a
// reader process of its own (velto-pdf-reader), whose time and memory it limits, since poppler
// may spend minutes and gigabytes on a damaged document.
#include <cstddef>
#include <expected>
#include <string>

namespace velto::computer::files::pdf {

// The memory the reader process may take for its data (heap and other private writable memory).
inline constexpr std::size_t kReaderMemoryLimit = std::size_t{64} << 20;

// The description of a reading stopped at kReaderMemoryLimit.
std::string memory_refusal();

// The text of the PDF at `path`; it may stop once the text holds more than `byte_budget` bytes,
// since the caller keeps no more than that. The error describes the failure.
[[nodiscard]] std::expected<std::string, std::string> extract_text(const std::string& path,
                                                                   std::size_t byte_budget);

}  // namespace velto::computer::files::pdf
