#pragma once
// The PDF text extractor: poppler, page by page in reading order. The program runs it in a
// reader process of its own (velto-pdf-reader), whose time and memory it limits, since poppler
// may spend minutes and gigabytes on a damaged document.
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace velto::computer::files::pdf {

// The memory the reader process may take for its data (heap and other private writable memory).
inline constexpr std::size_t kReaderMemoryLimit = std::size_t{64} << 20;

// The description of a reading stopped at kReaderMemoryLimit.
std::string memory_refusal();

// Where the text of a document goes, page by page as each is read.
struct PageSink {
  // The document's page count, once it is open, before any page.
  std::function<void(std::size_t count)> count;
  // One page's text, in page order: ending with a line end unless it is empty (as for a page
  // that cannot be read).
  std::function<void(std::string_view text)> page;
};

// Reads the text of the PDF at `path` into `sink`; it may stop once the pages given hold more
// than `byte_budget` bytes, since the caller keeps no more than that. The error describes the
// failure.
[[nodiscard]] std::expected<void, std::string> extract_pages(const std::string& path,
                                                             std::size_t byte_budget,
                                                             const PageSink& sink);

}  // namespace velto::computer::files::pdf
