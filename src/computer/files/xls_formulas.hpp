#pragma once
// The stored results of the formula cells of .xls workbooks, which freexl leaves out: read from
// the FORMULA records (and the STRING record that follows a text result) of each worksheet in
// the workbook stream of the compound file (libgsf).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "computer/files/workbook.hpp"

namespace velto::computer::files::detail {

// Formula cells of one sheet by row, each row's cells in the order stored.
using FormulaRows = std::map<std::uint32_t, std::vector<CellRun>>;

// The formula results of the sheet at `index` in the workbook's order (the order freexl uses).
// A workbook that is not an Excel 97-2003 (BIFF8) compound file, or an encrypted one, gives no
// results; the error describes a compound file that cannot be read.
[[nodiscard]] std::expected<FormulaRows, std::string> xls_formula_results(
    const std::filesystem::path& path, std::size_t index);

}  // namespace velto::computer::files::detail
