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
void append_row(std::string& out, const Range& range, const std::vector<CellRun>* cells,
                std::size_t byte_budget) {
  std::uint64_t col = range.first_col();
  const auto advance_to = [&](std::uint64_t end, const std::string* text) {
    for (; col < end && out.size() <= byte_budget; ++col) {
      if (col > range.first_col()) out += '\t';
      if (text != nullptr) out += *text;
    }
  };
  if (cells != nullptr) {
    for (const CellRun& cell : *cells) {
      const std::uint64_t start = std::max(cell.col, col);
      const std::uint64_t end = cell.col + cell.repeat;
      if (start >= end) continue;
      advance_to(start, nullptr);
      const std::string text = cell_text(cell.value);
      advance_to(end, &text);
    }
  }
  advance_to(range.last_col() + 1, nullptr);
  out += '\n';
}

}  // namespace

Result<std::string> sheet_text(const std::filesystem::path& path, std::string_view format,
                               std::size_t byte_budget) {
  auto book = open_workbook(path, format);
  if (!book) {
    return std::unexpected(
        ComputerError::message_only("Could not open the spreadsheet: " + book.error()));
  }
  const auto& names = (*book)->sheet_names();
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < kMaxSheets; ++i) {
    if (out.size() > byte_budget) break;
    auto range = (*book)->range(i, kMaxRows);
    if (!range) continue;
    out += "--- Sheet: " + names[i] + " (" + std::to_string(range->height()) + " rows) ---\n";
    const std::uint64_t shown = std::min(range->height(), kMaxRows);
    for (std::uint64_t r = 0; r < shown && out.size() <= byte_budget; ++r) {
      append_row(out, *range, range->row(range->first_row() + r), byte_budget);
    }
    if (range->height() > kMaxRows) {
      out += "\u2026 " + std::to_string(range->height() - kMaxRows) + " more rows\n";
    }
  }
  return out;
}

}  // namespace detail

Result<std::string> read_sheet(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : detail::lower_name(name.substr(dot + 1));
  return detail::sheet_text(path, ext, std::string::npos);
}

}  // namespace velto::computer::files
