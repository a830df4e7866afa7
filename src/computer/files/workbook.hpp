#pragma once
// The spreadsheet reader: sheet names, used ranges and typed cell values of .xlsx, .xlsm, .ods
// (libzip + libxml2, streamed) and .xls (freexl) workbooks. Only what can be shown is kept: the
// first sheets, the first rows of each used range, and no cell that lies past the text budget.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "computer/files/sheet_range.hpp"

namespace velto::computer::files::detail {

// What is shown of a workbook.
struct SheetLimits {
  std::size_t sheets = 5;              // the first sheets
  std::uint64_t rows = 500;            // the first rows of each used range
  std::size_t byte_budget = SIZE_MAX;  // text past this many bytes is never shown
};

// One sheet: its name, and its used range or why that cannot be read (the sheet is then passed
// over).
struct Sheet {
  std::string name;
  std::expected<Range, std::string> range;
};
// The first sheets of a workbook; the error refuses the whole workbook.
using Sheets = std::expected<std::vector<Sheet>, std::string>;

// Picks the format by the lower-cased extension of the file's name, given apart from the path,
// which may be a descriptor's.
[[nodiscard]] Sheets read_workbook(const std::filesystem::path& path, std::string_view ext,
                                   const SheetLimits& limits);
[[nodiscard]] Sheets read_xlsx(const std::filesystem::path& path, const SheetLimits& limits);
[[nodiscard]] Sheets read_ods(const std::filesystem::path& path, const SheetLimits& limits);
[[nodiscard]] Sheets read_xls(const std::filesystem::path& path, const SheetLimits& limits);

// The most bytes of one cell's text worth holding: text past the budget is never shown. A cut
// inside a character lies beyond everything shown.
inline std::size_t cell_text_limit(const SheetLimits& limits) {
  return limits.byte_budget == SIZE_MAX ? SIZE_MAX : limits.byte_budget + 8;
}
// Appends text to a cell's text, no further than `limit` bytes in all.
inline void append_capped(std::string& out, std::string_view text, std::size_t limit) {
  if (out.size() < limit) out.append(text.substr(0, limit - out.size()));
}

}  // namespace velto::computer::files::detail
