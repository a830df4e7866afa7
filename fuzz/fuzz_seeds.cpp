// Writes the fuzz inputs that are made rather than kept in the tree, one folder per target under
// <output>/seeds and <output>/regressions: as seeds, the readers' test fixtures and the XML parts
// of the document fixtures; as regression inputs, command lines, a service answer and workbooks
// nested tens of thousands of levels deep, which once overflowed the stack. Both are made anew,
// with a folder of each kind for every target named (the build names them all).
//   fuzz_seeds <fixtures folder> <output folder> <target>...
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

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

struct ZipCloser {
  void operator()(zip_t* zip) const { zip_discard(zip); }
};

// A ZIP file of these entries, in this order; the first is stored, the rest deflated.
bool write_zip(const fs::path& path,
               const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  std::unique_ptr<zip_t, ZipCloser> zip(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!zip) return false;
  bool first = true;
  for (const auto& [name, data] : entries) {
    zip_source_t* source = zip_source_buffer(zip.get(), data.data(), data.size(), 0);
    if (!source) return false;
    const zip_int64_t index = zip_file_add(zip.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return false;
    }
    zip_set_file_compression(zip.get(), static_cast<zip_uint64_t>(index),
                             first ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    first = false;
  }
  // zip_close frees the archive only when it succeeds.
  if (zip_close(zip.get()) != 0) return false;
  zip.release();
  return true;
}

std::string ods_content(std::string_view table_body) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>)"
         R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
         R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
         R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">)"
         R"(<office:body><office:spreadsheet><table:table table:name="Deep">)" +
         std::string(table_body) +
         "</table:table></office:spreadsheet></office:body></office:document-content>";
}

bool write_ods(const fs::path& path, std::string_view table_body) {
  return write_zip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                          {"content.xml", ods_content(table_body)}});
}

bool write_xlsx(const fs::path& path, std::string_view sheet_data) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  return write_zip(
      path,
      {{"[Content_Types].xml",
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
       {"_rels/.rels",
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type=")" +
            rel + R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
       {"xl/workbook.xml",
        R"(<?xml version="1.0"?><workbook xmlns=")" + ns + R"(" xmlns:r=")" + rel +
            R"("><sheets><sheet name="Deep" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
       {"xl/_rels/workbook.xml.rels",
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type=")" +
            rel + R"(/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
       {"xl/worksheets/sheet1.xml", R"(<?xml version="1.0"?><worksheet xmlns=")" + ns +
                                        R"("><sheetData>)" + std::string(sheet_data) +
                                        "</sheetData></worksheet>"}});
}

std::string nested(std::string_view open, std::string_view inside, std::string_view close,
                   std::size_t depth) {
  return repeated(open, depth) + std::string(inside) + repeated(close, depth);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: fuzz_seeds <fixtures folder> <output folder> <target>...\n");
    return 2;
  }
  const fs::path fixtures = argv[1];
  const fs::path seeds = fs::path(argv[2]) / "seeds";
  const fs::path regressions = fs::path(argv[2]) / "regressions";
  std::error_code error;
  fs::remove_all(seeds, error);
  fs::remove_all(regressions, error);
  for (const std::string_view target : std::vector<std::string_view>(argv + 3, argv + argc)) {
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

  // A renewal answer with both tokens and a member 120,000 levels deep, within the answer limit.
  ok &= write_file(
      regressions / "service_tokens" / "deep-member.json",
      R"({"accessToken":"A2","refreshToken":"R2","x":)" + nested("[", "", "]", 120'000) + "}");

  // A cell whose paragraph holds 100,000 nested spans, and a cell in 1,000,000 nested row groups.
  const auto row = [](std::string_view paragraph) {
    return R"(<table:table-row><table:table-cell office:value-type="string"><text:p>)" +
           std::string(paragraph) + "</text:p></table:table-cell></table:table-row>";
  };
  ok &= write_ods(regressions / "sheet" / "deep-spans.ods",
                  row(nested("<text:span>", "deep", "</text:span>", 100'000)));
  ok &= write_ods(
      regressions / "sheet" / "deep-row-groups.ods",
      nested("<table:table-row-group>", row("deep"), "</table:table-row-group>", 1'000'000));
  // An inline-string cell with 1,000,000 nested rich-text runs.
  ok &= write_xlsx(regressions / "sheet" / "deep-runs.xlsx",
                   R"(<row r="1"><c r="A1" t="inlineStr"><is>)" +
                       nested("<r>", "<t>deep</t>", "</r>", 1'000'000) + "</is></c></row>");

  if (!ok) std::fprintf(stderr, "fuzz_seeds: could not write every input\n");
  return ok ? 0 : 1;
}
