#pragma once
// The used range of one sheet: the cells that hold a value, with the smallest rectangle around
// them, keeping as text only the cells that can be shown.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velto::computer::files::detail {

// An error value such as "#DIV/0!", as the workbook spells it.
struct ErrorValue {
  std::string code;
};
// An .xlsx shared string not yet looked up; the reader replaces it before it hands out a range.
struct SharedString {
  std::uint64_t index = 0;
};
using CellValue = std::variant<std::int64_t, double, std::string, bool, ErrorValue, SharedString>;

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

// The text of one cell: integers and floats in plain decimal, truth values as true/false,
// text and error values as they stand.
std::string cell_text(const CellValue& value);

// One kept cell as it is shown: its text over `repeat` columns from `col`.
struct CellText {
  std::uint64_t col = 0;
  std::uint64_t repeat = 1;
  std::string_view text;
};

// The cells of a sheet that hold a value, with the smallest rectangle around them. Every row
// counts towards the rectangle; only the cells that can be shown are kept, as text: those of
// the first `keep_rows` rows that begin within the byte budget, counting the tabs and line ends
// of the rectangle and the text of the cells kept before them.
class Range {
 public:
  explicit Range(std::uint64_t keep_rows = UINT64_MAX, std::size_t byte_budget = SIZE_MAX)
      : keep_rows_(keep_rows), budget_(byte_budget) {}

  // Whether cells of this row can still be shown; a reader may give the other rows to extend
  // alone, without their values.
  bool keeps(std::uint64_t row) const;
  // Adds a row, in any order; cells without a value may be left out by the reader.
  void add(RowRun run);
  // Counts a row without keeping its cells: values stand from `first_col` to `last_col`.
  void extend(std::uint64_t row, std::uint64_t repeat, std::uint64_t first_col,
              std::uint64_t last_col);
  // Orders the rows kept; call once after the last add.
  void finish();

  // The shared strings that kept cells refer to (unordered, repeats possible).
  std::vector<std::uint64_t> shared_indices() const;
  // Puts the text of each shared string in place; call after finish.
  void resolve_shared(const std::function<std::string_view(std::uint64_t)>& text_of);

  bool empty() const { return !any_; }
  std::uint64_t first_row() const { return first_row_; }
  std::uint64_t height() const { return empty() ? 0 : last_row_ - first_row_ + 1; }
  std::uint64_t first_col() const { return first_col_; }
  std::uint64_t last_col() const { return last_col_; }
  // The kept cells of one row, in column order; empty for a row without values.
  std::vector<CellText> cells(std::uint64_t row) const;

 private:
  // A kept cell: its columns, and its text in its row's text (or, for a shared string not yet
  // looked up, its index and kShared).
  struct Cell {
    std::uint32_t col = 0;
    std::uint32_t repeat = 1;
    std::uint32_t at = 0;
    std::uint32_t size = 0;
  };
  static constexpr std::uint32_t kShared = UINT32_MAX;
  struct Row {
    std::uint64_t row = 0;
    std::uint64_t repeat = 1;
    std::vector<Cell> cells;  // by column
    std::string text;
  };

  void widen(std::uint64_t row, std::uint64_t bottom, std::uint64_t left, std::uint64_t right);
  // Whether a cell here can be shown, counting only the tabs and line ends before it.
  bool within_budget(std::uint64_t row, std::uint64_t col) const;
  // Orders the rows and drops what can no longer be shown; with `text_of`, looks up the shared
  // strings on the way.
  void prune(const std::function<std::string_view(std::uint64_t)>* text_of = nullptr);

  std::uint64_t keep_rows_;
  std::size_t budget_;
  bool any_ = false;
  std::vector<Row> rows_;  // after prune: sorted by row, no two overlapping
  std::size_t kept_ = 0;   // cells and text bytes kept
  std::size_t pruned_at_ = 0;
  std::uint64_t first_row_ = 0, last_row_ = 0, first_col_ = 0, last_col_ = 0;
};

}  // namespace velto::computer::files::detail
