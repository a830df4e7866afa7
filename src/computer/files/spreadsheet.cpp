// Spreadsheet text: the first sheets of a workbook, each with its used range as tab-separated
// rows.
#include <sys/stat.h>

#include <algorithm>

#include "computer/files/budget_readers.hpp"
#include "computer/files/files.hpp"
#include "computer/files/home.hpp"
#include "computer/files/workbook.hpp"
#include "util/number_text.hpp"

namespace velto::computer::files {
namespace detail {
namespace {

constexpr std::size_t kMaxSheets = 5;
constexpr std::uint64_t kMaxRows = 500;

template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace

void Range::add(RowRun run) {
  std::erase_if(run.cells, [](const CellRun& c) { return c.repeat == 0; });
  if (run.cells.empty() || run.repeat == 0) return;
  std::stable_sort(run.cells.begin(), run.cells.end(),
                   [](const CellRun& a, const CellRun& b) { return a.col < b.col; });
  const std::uint64_t left = run.cells.front().col;
  std::uint64_t right = left;
  for (const CellRun& c : run.cells) right = std::max(right, c.col + c.repeat - 1);
  const std::uint64_t bottom = run.row + run.repeat - 1;
  if (!any_) {
    first_row_ = run.row;
    last_row_ = bottom;
    first_col_ = left;
    last_col_ = right;
    any_ = true;
  }
  first_row_ = std::min(first_row_, run.row);
  last_row_ = std::max(last_row_, bottom);
  first_col_ = std::min(first_col_, left);
  last_col_ = std::max(last_col_, right);
  if (run.row - first_row_ < keep_rows_) rows_.push_back(std::move(run));
}

void Range::finish() {
  std::erase_if(rows_, [this](const RowRun& r) { return r.row - first_row_ >= keep_rows_; });
  std::stable_sort(rows_.begin(), rows_.end(),
                   [](const RowRun& a, const RowRun& b) { return a.row < b.row; });
  // A row that overlaps the one before is dropped: a well-formed sheet never has one.
  std::vector<RowRun> kept;
  kept.reserve(rows_.size());
  for (RowRun& run : rows_) {
    if (!kept.empty() && run.row < kept.back().row + kept.back().repeat) continue;
    kept.push_back(std::move(run));
  }
  rows_ = std::move(kept);
}

const std::vector<CellRun>* Range::row(std::uint64_t index) const {
  auto it = std::upper_bound(rows_.begin(), rows_.end(), index,
                             [](std::uint64_t i, const RowRun& r) { return i < r.row; });
  if (it == rows_.begin()) return nullptr;
  --it;
  return index < it->row + it->repeat ? &it->cells : nullptr;
}

std::string cell_text(const CellValue& value) {
  return std::visit(Overload{
                        [](std::int64_t v) { return std::to_string(v); },
                        [](double v) { return util::decimal_text(v); },
                        [](const std::string& v) { return v; },
                        [](bool v) { return std::string(v ? "true" : "false"); },
                        [](const ErrorValue& v) { return v.code; },
                    },
                    value);
}

OpenedWorkbook open_workbook(const std::filesystem::path& path) {
  // A reader would wait forever on a named pipe without a writer.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return std::unexpected("not a regular file");
  }
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : lower_name(name.substr(dot + 1));
  if (ext == "xlsx" || ext == "xlsm") return open_xlsx(path);
  if (ext == "ods") return open_ods(path);
  if (ext == "xls") return open_xls(path);
  return std::unexpected("not a spreadsheet extension: ." + ext);
}

namespace {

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

Result<std::string> sheet_text(const std::filesystem::path& path, std::size_t byte_budget) {
  auto book = open_workbook(path);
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
  return detail::sheet_text(path, std::string::npos);
}

}  // namespace velto::computer::files
