// Writes the fuzz inputs that are made rather than kept in the tree, one folder per target under
// <output>/seeds and <output>/regressions: as seeds, the readers' test fixtures and the XML parts
// of the document fixtures; as regression inputs, command lines nested tens of thousands of
// levels deep, which once overflowed the stack. Both are made anew.
//   fuzz_seeds <fixtures folder> <output folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

#include "computer/files/zip_archive.hpp"

namespace {

namespace fs = std::filesystem;

std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

bool write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string nested(std::string_view open, std::string_view inside, std::string_view close,
                   std::size_t depth) {
  return repeated(open, depth) + std::string(inside) + repeated(close, depth);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds <fixtures folder> <output folder>\n");
    return 2;
  }
  const fs::path fixtures = argv[1];
  const fs::path seeds = fs::path(argv[2]) / "seeds";
  const fs::path regressions = fs::path(argv[2]) / "regressions";
  std::error_code error;
  fs::remove_all(seeds, error);
  fs::remove_all(regressions, error);
  for (const char* target :
       {"command_line", "key_combination", "office_xml", "document", "sheet", "pdf"}) {
    fs::create_directories(seeds / target);
    fs::create_directories(regressions / target);
  }
  bool ok = true;

  // The fixtures of the readers, as they are.
  for (const auto& [target, file] :
       {std::pair{"document", "letter.docx"}, std::pair{"document", "deck.pptx"},
        std::pair{"sheet", "budget.xlsx"}, std::pair{"sheet", "budget.ods"},
        std::pair{"sheet", "budget.xls"}, std::pair{"pdf", "letter.pdf"}}) {
    ok &= fs::copy_file(fixtures / file, seeds / target / file, error);
  }

  // The XML parts of the document fixtures.
  for (const auto& [file, entry, seed] :
       {std::tuple{"letter.docx", "word/document.xml", "letter-document.xml"},
        std::tuple{"deck.pptx", "ppt/slides/slide1.xml", "deck-slide1.xml"},
        std::tuple{"deck.pptx", "ppt/slides/slide2.xml", "deck-slide2.xml"}}) {
    const auto xml = velto::computer::files::zip_entry(fixtures / file, entry);
    ok &= xml && write_file(seeds / "office_xml" / seed, *xml);
  }

  // Command lines whose id is an array 66,000 levels deep, and whose arguments nest 130,000.
  ok &=
      write_file(regressions / "command_line" / "deep-id.json",
                 R"({"id":)" + nested("[", "", "]", 66'000) + R"(,"action":"apps","expiresAt":1})");
  ok &= write_file(regressions / "command_line" / "deep-args.json",
                   R"({"id":"c1","action":"type","args":)" + nested("[", "", "]", 130'000) +
                       R"(,"expiresAt":1})");

  if (!ok) std::fprintf(stderr, "fuzz_seeds: could not write every input\n");
  return ok ? 0 : 1;
}
