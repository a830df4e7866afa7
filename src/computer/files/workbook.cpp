// The spreadsheet reader's common part: the choice of format by extension.
#include "computer/files/workbook.hpp"

#include <sys/stat.h>

#include "computer/files/file_kind.hpp"

namespace velto::computer::files::detail {

Sheets read_workbook(const std::filesystem::path& path, std::string_view ext,
                     const SheetLimits& limits) {
  // A reader would wait on a pipe or a device for as long as its other end stays silent.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (auto special = not_a_regular_file(st.st_mode)) return std::unexpected(std::move(*special));
  }
  if (ext == "xlsx" || ext == "xlsm") return read_xlsx(path, limits);
  if (ext == "ods") return read_ods(path, limits);
  if (ext == "xls") return read_xls(path, limits);
  return std::unexpected("not a spreadsheet extension: ." + std::string(ext));
}

}  // namespace velto::computer::files::detail
