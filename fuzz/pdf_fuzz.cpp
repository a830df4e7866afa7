// A file read by the PDF text extractor.
#include <cstddef>
#include <cstdint>
#include <span>

#include "computer/files/pdf.hpp"
#include "input_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const velto::fuzz::InputFolder folder;
  folder.write("input.pdf", std::span(data, size));
  (void)velto::computer::files::read_pdf(folder.path() / "input.pdf");
  return 0;
}
