// A file read as a workbook by each spreadsheet reader: .xlsx, .ods and .xls.
#include <cstddef>
#include <cstdint>
#include <span>

#include "computer/files/spreadsheet.hpp"
#include "input_file.hpp"

namespace {

const velto::fuzz::InputFolder& folder() {
  static const velto::fuzz::InputFolder folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder().write("input.xlsx", {});
  folder().alias("input.xlsx", "input.ods");
  folder().alias("input.xlsx", "input.xls");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  folder().write("input.xlsx", std::span(data, size));
  for (const char* name : {"input.xlsx", "input.ods", "input.xls"}) {
    (void)velto::computer::files::read_sheet(folder().path() / name);
  }
  return 0;
}
