#pragma once
// The spreadsheet reader: sheet names, used ranges and typed cell values of .xlsx, .xlsm, .ods
// (libzip + pugixml) and .xls (freexl) workbooks.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velto::computer::files::detail {

// An error value such as "#DIV/0!", as the workbook spells it.
struct ErrorValue {
  std::string code;
};
using CellValue = std::variant<std::int64_t, double, std::string, bool, ErrorValue>;

// One value repeated over `repeat` columns from `col` (0-based).
struct CellRun {
  std::uint64_t col = 0;
  std::uint64_t repeat = 1;
  CellValue value;
};
// The same cells repeated over `repeat` rows from `row` (0-based).
struct RowRun {
  std::uint64_t row = 0;
  std::uint64_t repeat = 1;
  std::vector<CellRun> cells;
};

// The cells of a sheet that hold a value, with the smallest rectangle around them. Every row
// counts towards the rectangle; only the first `keep_rows` rows of it keep their cells.
class Range {
 public:
  explicit Range(std::uint64_t keep_rows = UINT64_MAX) : keep_rows_(keep_rows) {}

  // Adds a row, in any order; cells without a value may be left out by the reader.
  void add(RowRun run);
  // Orders the rows kept; call once after the last add.
  void finish();

  bool empty() const { return !any_; }
  std::uint64_t first_row() const { return first_row_; }
  std::uint64_t height() const { return empty() ? 0 : last_row_ - first_row_ + 1; }
  std::uint64_t first_col() const { return first_col_; }
  std::uint64_t last_col() const { return last_col_; }
  // The cells of one of the kept rows, sorted by column; null for a row without values.
  const std::vector<CellRun>* row(std::uint64_t index) const;

 private:
  std::uint64_t keep_rows_;
  bool any_ = false;
  std::vector<RowRun> rows_;  // after finish: sorted by row, no two overlapping
  std::uint64_t first_row_ = 0, last_row_ = 0, first_col_ = 0, last_col_ = 0;
};

class Workbook {
 public:
  virtual ~Workbook() = default;
  // The sheets' names in the workbook's order.
  virtual const std::vector<std::string>& sheet_names() const = 0;
  // The used range of the sheet at `index`, keeping the cells of its first `keep_rows` rows; the
  // error describes why it cannot be read.
  [[nodiscard]] virtual std::expected<Range, std::string> range(std::size_t index,
                                                                std::uint64_t keep_rows) = 0;
};

using OpenedWorkbook = std::expected<std::unique_ptr<Workbook>, std::string>;

// Picks the format by the lower-cased extension of the file's name, given apart from the path,
// which may be a descriptor's.
[[nodiscard]] OpenedWorkbook open_workbook(const std::filesystem::path& path, std::string_view ext);
[[nodiscard]] OpenedWorkbook open_xlsx(const std::filesystem::path& path);
[[nodiscard]] OpenedWorkbook open_ods(const std::filesystem::path& path);
[[nodiscard]] OpenedWorkbook open_xls(const std::filesystem::path& path);

// The text of one cell: integers and floats in plain decimal, truth values as true/false,
// text and error values as they stand.
std::string cell_text(const CellValue& value);

}  // namespace velto::computer::files::detail
