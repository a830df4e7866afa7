// The spreadsheet reader's common part: used ranges, cell text and the choice of format by
// extension.
#include "computer/files/workbook.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "util/number_text.hpp"

namespace velto::computer::files::detail {
namespace {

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

OpenedWorkbook open_workbook(const std::filesystem::path& path, std::string_view ext) {
  // A reader would wait forever on a named pipe without a writer.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return std::unexpected("not a regular file");
  }
  if (ext == "xlsx" || ext == "xlsm") return open_xlsx(path);
  if (ext == "ods") return open_ods(path);
  if (ext == "xls") return open_xls(path);
  return std::unexpected("not a spreadsheet extension: ." + std::string(ext));
}

}  // namespace velto::computer::files::detail
