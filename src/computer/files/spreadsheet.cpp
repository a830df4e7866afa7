// Spreadsheet text: the first sheets of a workbook, each with its used range as tab-separated
// rows.
#include "computer/files/spreadsheet.hpp"

#include <algorithm>

#include "computer/files/home.hpp"
#include "computer/files/workbook.hpp"

namespace velto::computer::files {
namespace detail {
namespace {

constexpr std::size_t kMaxSheets = 5;
constexpr std::uint64_t kMaxRows = 500;

// One line: every cell from the range's first to its last column, joined by tabs.
// Stops early once the text is over the budget.
void append_row(std::string& out, const Range& range, const std::vector<CellText>& cells,
                std::size_t byte_budget) {
  std::uint64_t col = range.first_col();
  const auto advance_to = [&](std::uint64_t end, std::string_view text) {
    for (; col < end && out.size() <= byte_budget; ++col) {
      if (col > range.first_col()) out += '\t';
      out += text;
    }
  };
  for (const CellText& cell : cells) {
    const std::uint64_t start = std::max(cell.col, col);
    const std::uint64_t end = cell.col + cell.repeat;
    if (start >= end) continue;
    advance_to(start, {});
    advance_to(end, cell.text);
  }
  advance_to(range.last_col() + 1, {});
  out += '\n';
}

}  // namespace

Result<std::string> sheet_text(const std::filesystem::path& path, std::string_view format,
                               std::size_t byte_budget) {
  auto sheets = read_workbook(path, format, {kMaxSheets, kMaxRows, byte_budget});
  if (!sheets) {
    return std::unexpected(
        ComputerError::message_only("Could not open the spreadsheet: " + sheets.error()));
  }
  std::string out;
  for (const Sheet& sheet : *sheets) {
    if (out.size() > byte_budget) break;
    if (!sheet.range) continue;
    const Range& range = *sheet.range;
    out += "--- Sheet: " + sheet.name + " (" + std::to_string(range.height()) + " rows) ---\n";
    const std::uint64_t shown = std::min(range.height(), kMaxRows);
    for (std::uint64_t r = 0; r < shown && out.size() <= byte_budget; ++r) {
      append_row(out, range, range.cells(range.first_row() + r), byte_budget);
    }
    if (range.height() > kMaxRows) {
      out += "\u2026 " + std::to_string(range.height() - kMaxRows) + " more rows\n";
    }
  }
  return out;
}

}  // namespace detail

Result<std::string> read_sheet(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : detail::lower_name(name.substr(dot + 1));
  return detail::sheet_text(path, ext, SIZE_MAX);
}

}  // namespace velto::computer::files
