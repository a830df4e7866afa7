// A file read by the PDF text extractor, as the reader process runs it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "computer/files/pdf_extract.hpp"
#include "input_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const velto::fuzz::InputFolder folder;
  folder.write("input.pdf", std::span(data, size));
  namespace pdf = velto::computer::files::pdf;
  const pdf::PageSink ignore{[](std::size_t) {}, [](std::string_view) {}};
  (void)pdf::extract_pages(folder.path() / "input.pdf", std::string::npos, ignore);
  return 0;
}
