// The spreadsheet reader's common part: the choice of format by extension.
#include "computer/files/workbook.hpp"

#include <sys/stat.h>

namespace velto::computer::files::detail {

Sheets read_workbook(const std::filesystem::path& path, std::string_view ext,
                     const SheetLimits& limits) {
  // A reader would wait forever on a named pipe without a writer.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return std::unexpected("not a regular file");
  }
  if (ext == "xlsx" || ext == "xlsm") return read_xlsx(path, limits);
  if (ext == "ods") return read_ods(path, limits);
  if (ext == "xls") return read_xls(path, limits);
  return std::unexpected("not a spreadsheet extension: ." + std::string(ext));
}

}  // namespace velto::computer::files::detail
