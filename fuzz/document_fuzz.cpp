// A file in the home folder read as a Word document and as a PowerPoint deck: the ZIP entries,
// their UTF-8 check, the XML scanner and the character cap of the read result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "computer/files/reading.hpp"
#include "input_file.hpp"

namespace {

const velto::fuzz::InputFolder& home() {
  static const velto::fuzz::InputFolder folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("HOME", home().path().c_str(), 1);
  home().write("input.docx", {});
  home().alias("input.docx", "input.pptx");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  home().write("input.docx", std::span(data, size));
  for (const char* path : {"~/input.docx", "~/input.pptx"}) {
    const auto result = velto::computer::files::read(path);
    // At most 200,000 characters of at most four bytes each.
    if (result && result->at("text").get_ref<const std::string&>().size() > 800'000) {
      __builtin_trap();
    }
  }
  return 0;
}
