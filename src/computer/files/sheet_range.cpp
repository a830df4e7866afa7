// The used range of one sheet. Rows arrive in any order; every so often the kept rows are put in
// order and what can no longer be shown is dropped, so that what is kept stays within the text
// budget.
#include "computer/files/sheet_range.hpp"

#include <algorithm>

#include "util/number_text.hpp"

namespace velto::computer::files::detail {
namespace {

// Kept cells and text are looked over again once they have grown by half since the last look,
// and by no less than this.
constexpr std::size_t kPruneAfter = 4096;

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <class... F>
Overload(F...) -> Overload<F...>;

std::uint64_t add_capped(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}
std::uint64_t times_capped(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}
std::uint32_t narrow(std::uint64_t n) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, UINT32_MAX - 1));
}

}  // namespace

bool Range::keeps(std::uint64_t row) const {
  if (!any_ || row < first_row_) return true;
  return row - first_row_ < keep_rows_ && within_budget(row, first_col_);
}

bool Range::within_budget(std::uint64_t row, std::uint64_t col) const {
  if (budget_ == SIZE_MAX || !any_) return true;
  // Every row above prints the rectangle's width (its tabs and line end), and the columns before
  // this cell in its own row a tab each. The rectangle only grows, so a cell found past the
  // budget stays there.
  const std::uint64_t top = std::min(first_row_, row);
  const std::uint64_t left = std::min(first_col_, col);
  const std::uint64_t width = std::max(last_col_, col) - left + 1;
  return add_capped(times_capped(row - top, width), col - left) <= budget_;
}

void Range::widen(std::uint64_t row, std::uint64_t bottom, std::uint64_t left,
                  std::uint64_t right) {
  if (!any_) {
    first_row_ = row;
    last_row_ = bottom;
    first_col_ = left;
    last_col_ = right;
    any_ = true;
    return;
  }
  first_row_ = std::min(first_row_, row);
  last_row_ = std::max(last_row_, bottom);
  first_col_ = std::min(first_col_, left);
  last_col_ = std::max(last_col_, right);
}

void Range::add(RowRun run) {
  std::erase_if(run.cells, [](const CellRun& c) { return c.repeat == 0; });
  if (run.cells.empty() || run.repeat == 0) return;
  std::stable_sort(run.cells.begin(), run.cells.end(),
                   [](const CellRun& a, const CellRun& b) { return a.col < b.col; });
  const std::uint64_t left = run.cells.front().col;
  std::uint64_t right = left;
  for (const CellRun& c : run.cells) right = std::max(right, c.col + c.repeat - 1);
  widen(run.row, run.row + run.repeat - 1, left, right);
  if (run.row - first_row_ >= keep_rows_) return;
  Row row{run.row, run.repeat, {}, {}};
  for (CellRun& c : run.cells) {
    // By column: once one cell lies past the budget, so do the rest.
    if (!within_budget(run.row, c.col)) break;
    Cell cell{narrow(c.col), narrow(c.repeat), 0, 0};
    if (const auto* shared = std::get_if<SharedString>(&c.value)) {
      cell.at = narrow(shared->index);
      cell.size = kShared;
    } else {
      const auto* held = std::get_if<std::string>(&c.value);
      const std::string text = held != nullptr ? std::string() : cell_text(c.value);
      const std::string_view shown = std::string_view(held != nullptr ? *held : text)
                                         .substr(0, budget_ == SIZE_MAX ? SIZE_MAX : budget_ + 8);
      cell.at = narrow(row.text.size());
      cell.size = narrow(shown.size());
      row.text += shown;
    }
    row.cells.push_back(cell);
  }
  kept_ += row.cells.size() + row.text.size();
  rows_.push_back(std::move(row));
  if (kept_ > pruned_at_ + std::max(pruned_at_ / 2, kPruneAfter)) prune();
}

void Range::extend(std::uint64_t row, std::uint64_t repeat, std::uint64_t first_col,
                   std::uint64_t last_col) {
  if (repeat == 0 || first_col > last_col) return;
  widen(row, row + repeat - 1, first_col, last_col);
}

void Range::prune(const std::function<std::string_view(std::uint64_t)>* text_of) {
  std::stable_sort(rows_.begin(), rows_.end(),
                   [](const Row& a, const Row& b) { return a.row < b.row; });
  const std::uint64_t width = last_col_ - first_col_ + 1;
  const std::uint64_t text_limit = budget_ == SIZE_MAX ? UINT64_MAX : budget_ + 8;
  std::uint64_t above = 0;  // text of the kept rows above, as often as each row repeats
  std::vector<Row> kept;
  kept.reserve(rows_.size());
  kept_ = 0;
  for (Row& row : rows_) {
    if (row.row - first_row_ >= keep_rows_) continue;
    // A row that overlaps the one before is dropped: a well-formed sheet never has one.
    if (!kept.empty() && row.row < kept.back().row + kept.back().repeat) continue;
    const std::uint64_t start = add_capped(times_capped(row.row - first_row_, width), above);
    if (start > budget_) break;  // so do all rows below
    std::string text;
    std::uint64_t own = 0;
    std::size_t count = 0;
    std::size_t text_end = 0;
    for (Cell& cell : row.cells) {
      if (add_capped(start, add_capped(cell.col - first_col_, own)) > budget_) break;
      std::string_view value;
      if (cell.size != kShared) {
        value = std::string_view(row.text).substr(cell.at, cell.size);
      } else if (text_of != nullptr) {
        value = (*text_of)(cell.at);
      }
      if (text_of != nullptr) {
        value = value.substr(0, std::min<std::uint64_t>(value.size(), text_limit));
        cell.at = narrow(text.size());
        cell.size = narrow(value.size());
        text += value;
      } else if (cell.size != kShared) {
        text_end = cell.at + cell.size;
      }
      own = add_capped(own, times_capped(value.size(), cell.repeat));
      ++count;
    }
    if (count < row.cells.size() / 2) row.cells.shrink_to_fit();
    row.cells.resize(count);
    if (text_of != nullptr) {
      row.text = std::move(text);
    } else {
      row.text.resize(text_end);
    }
    above = add_capped(above, times_capped(own, row.repeat));
    kept_ += row.cells.size() + row.text.size();
    kept.push_back(std::move(row));
  }
  rows_ = std::move(kept);
  pruned_at_ = kept_;
}

void Range::finish() {
  prune();
}

std::vector<std::uint64_t> Range::shared_indices() const {
  std::vector<std::uint64_t> out;
  for (const Row& row : rows_) {
    for (const Cell& cell : row.cells) {
      if (cell.size == kShared) out.push_back(cell.at);
    }
  }
  return out;
}

void Range::resolve_shared(const std::function<std::string_view(std::uint64_t)>& text_of) {
  prune(&text_of);
}

std::vector<CellText> Range::cells(std::uint64_t index) const {
  auto it = std::upper_bound(rows_.begin(), rows_.end(), index,
                             [](std::uint64_t i, const Row& r) { return i < r.row; });
  if (it == rows_.begin()) return {};
  --it;
  if (index >= it->row + it->repeat) return {};
  std::vector<CellText> out;
  out.reserve(it->cells.size());
  for (const Cell& cell : it->cells) {
    const std::string_view text = cell.size == kShared
                                      ? std::string_view()
                                      : std::string_view(it->text).substr(cell.at, cell.size);
    out.push_back({cell.col, cell.repeat, text});
  }
  return out;
}

std::string cell_text(const CellValue& value) {
  return std::visit(Overload{
                        [](std::int64_t v) { return std::to_string(v); },
                        [](double v) { return util::decimal_text(v); },
                        [](const std::string& v) { return v; },
                        [](bool v) { return std::string(v ? "true" : "false"); },
                        [](const ErrorValue& v) { return v.code; },
                        [](const SharedString&) { return std::string(); },
                    },
                    value);
}

}  // namespace velto::computer::files::detail
