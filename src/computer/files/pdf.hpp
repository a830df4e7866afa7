#pragma once
// PDF text through poppler, page by page in reading order.
#include <cstddef>
#include <filesystem>
#include <string>

#include "computer/error.hpp"

namespace velto::computer::files {

// The text of a whole PDF document.
[[nodiscard]] Result<std::string> read_pdf(const std::filesystem::path& path);

namespace detail {

// A PDF's text: `cut` when reading it was stopped before its last page, and the text then
// begins with a line that says how many of its pages it holds.
struct PdfText {
  std::string text;
  bool cut = false;
};

// The same with a budget: it may stop once the text holds more than `byte_budget` bytes, since
// the caller keeps no more than that.
[[nodiscard]] Result<PdfText> pdf_text(const std::filesystem::path& path, std::size_t byte_budget);

}  // namespace detail
}  // namespace velto::computer::files
