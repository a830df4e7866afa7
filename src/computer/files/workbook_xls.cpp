// Binary Excel workbooks (.xls) through freexl, with the formula results that freexl leaves out
// read from the workbook stream.
#include <freexl.h>

#include "computer/files/workbook.hpp"
#include "computer/files/xls_formulas.hpp"

namespace velto::computer::files::detail {
namespace {

std::string describe(int code) {
  switch (code) {
    case FREEXL_FILE_NOT_FOUND:
      return "the file does not exist or cannot be read";
    case FREEXL_INSUFFICIENT_MEMORY:
      return "out of memory";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
      return "not an Excel 97-2003 workbook";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
      return "the file holds no workbook";
    case FREEXL_CRAFTED_FILE:
      return "the workbook is severely damaged";
    default:
      return "the workbook is damaged or unsupported (freexl error " + std::to_string(code) + ")";
  }
}

class XlsWorkbook {
 public:
  XlsWorkbook(const void* handle, std::filesystem::path path)
      : handle_(handle), path_(std::move(path)) {}
  ~XlsWorkbook() { freexl_close(handle_); }
  XlsWorkbook(const XlsWorkbook&) = delete;
  XlsWorkbook& operator=(const XlsWorkbook&) = delete;

  [[nodiscard]] std::expected<void, std::string> load() {
    unsigned int count = 0;
    if (const int rc = freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count); rc != FREEXL_OK) {
      return std::unexpected(describe(rc));
    }
    for (unsigned int i = 0; i < count; ++i) {
      const char* name = nullptr;
      const int rc = freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name);
      if (rc != FREEXL_OK) return std::unexpected(describe(rc));
      names_.emplace_back(name != nullptr ? name : "");
    }
    return {};
  }

  const std::vector<std::string>& sheet_names() const { return names_; }

  [[nodiscard]] std::expected<Range, std::string> range(std::size_t index,
                                                        const SheetLimits& limits) {
    if (int rc = freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index));
        rc != FREEXL_OK) {
      return std::unexpected(describe(rc));
    }
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (int rc = freexl_worksheet_dimensions(handle_, &rows, &cols); rc != FREEXL_OK) {
      return std::unexpected(describe(rc));
    }
    auto formulas = xls_formula_results(path_, index);
    if (!formulas) return std::unexpected(formulas.error());
    Range range(limits.rows, limits.byte_budget);
    for (unsigned int r = 0; r < rows; ++r) {
      RowRun run{r, 1, {}};
      if (auto found = formulas->find(r); found != formulas->end()) {
        run.cells = std::move(found->second);
        formulas->erase(found);
      }
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue cell;
        if (freexl_get_cell_value(handle_, r, c, &cell) != FREEXL_OK) continue;
        switch (cell.type) {
          case FREEXL_CELL_INT:
            run.cells.push_back({c, 1, std::int64_t{cell.value.int_value}});
            break;
          case FREEXL_CELL_DOUBLE:
            run.cells.push_back({c, 1, cell.value.double_value});
            break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME:
            run.cells.push_back({c, 1, std::string(cell.value.text_value)});
            break;
          default:
            break;
        }
      }
      range.add(std::move(run));
    }
    // Rows below freexl's dimensions that hold formulas only.
    for (auto& [r, cells] : *formulas) range.add({r, 1, std::move(cells)});
    range.finish();
    return range;
  }

 private:
  const void* handle_;
  std::filesystem::path path_;
  std::vector<std::string> names_;
};

}  // namespace

Sheets read_xls(const std::filesystem::path& path, const SheetLimits& limits) {
  const void* handle = nullptr;
  const int rc = freexl_open(path.c_str(), &handle);
  if (rc != FREEXL_OK) {
    if (handle != nullptr) freexl_close(handle);
    return std::unexpected(describe(rc));
  }
  XlsWorkbook book(handle, path);
  if (auto loaded = book.load(); !loaded) return std::unexpected(loaded.error());
  std::vector<Sheet> sheets;
  for (std::size_t i = 0; i < book.sheet_names().size() && i < limits.sheets; ++i) {
    sheets.push_back({book.sheet_names()[i], book.range(i, limits)});
  }
  return sheets;
}

}  // namespace velto::computer::files::detail
