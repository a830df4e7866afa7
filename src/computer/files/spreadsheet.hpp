#pragma once
// Spreadsheet text: the first sheets of a workbook, each with its used range as tab-separated
// rows.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "computer/error.hpp"

namespace velto::computer::files {

// The text of the first sheets of a workbook (.xlsx, .xlsm, .xls, .ods).
[[nodiscard]] Result<std::string> read_sheet(const std::filesystem::path& path);

namespace detail {

// The same with a budget: it may stop once the text holds more than `byte_budget` bytes, since
// the caller keeps no more than that. The format (the lower-cased extension of the file's name)
// is named apart from the path, which may be a descriptor's.
[[nodiscard]] Result<std::string> sheet_text(const std::filesystem::path& path,
                                             std::string_view format, std::size_t byte_budget);

}  // namespace detail
}  // namespace velto::computer::files
