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

// The same with a budget: it may stop once the text holds more than `byte_budget` bytes, since
// the caller keeps no more than that.
[[nodiscard]] Result<std::string> pdf_text(const std::filesystem::path& path,
                                           std::size_t byte_budget);

}  // namespace detail
}  // namespace velto::computer::files
