// Documents built to exhaust the readers: nesting deep enough to overflow a recursive walk.
#include <gtest/gtest.h>

#include "computer/files/reading.hpp"
#include "files_test_support.hpp"

namespace velto::computer::files {
namespace {

using testing::error_of;
using testing::HomeTest;
using testing::make_zip;
namespace fs = std::filesystem;

std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

std::string nested(std::string_view name, std::size_t depth, std::string_view inside) {
  return repeat("<" + std::string(name) + ">", depth) + std::string(inside) +
         repeat("</" + std::string(name) + ">", depth);
}

void make_ods(const fs::path& path, const std::string& table) {
  make_zip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                  {"content.xml",
                   "<?xml version=\"1.0\"?><office:document-content "
                   "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                   "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                   "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
                   "<office:spreadsheet><table:table table:name=\"T\">" +
                       table +
                       "</table:table></office:spreadsheet></office:body>"
                       "</office:document-content>"}});
}

std::string ods_row(std::string_view paragraph) {
  return "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" +
         std::string(paragraph) + "</text:p></table:table-cell></table:table-row>";
}

void make_xlsx(const fs::path& path,
               const std::vector<std::pair<std::string, std::string>>& sheets) {
  std::string book = "<workbook><sheets>";
  std::string rels = "<Relationships>";
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    book += "<sheet name=\"" + sheets[i].first + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"worksheet\" Target=\"sheet" + n + ".xml\"/>";
    entries.emplace_back("xl/sheet" + n + ".xml",
                         "<worksheet><sheetData>" + sheets[i].second + "</sheetData></worksheet>");
  }
  entries.emplace_back("xl/workbook.xml", book + "</sheets></workbook>");
  entries.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
  make_zip(path, entries);
}

class DocumentLimitsTest : public HomeTest {};

TEST_F(DocumentLimitsTest, DeepNestingIsRefusedOrWalkedWithoutRecursion) {
  const std::string too_deep =
      "Could not open the spreadsheet: content.xml: elements nest deeper than 1000 levels";
  // 100,000 spans in a paragraph; 1,000,000 row groups around a row.
  make_ods(home() / "spans.ods", ods_row(nested("text:span", 100'000, "x")));
  make_ods(home() / "groups.ods", nested("table:table-row-group", 1'000'000, ods_row("x")));
  for (const char* name : {"spans.ods", "groups.ods"}) {
    EXPECT_EQ(error_of(read(name)), too_deep) << name;
  }
  // Nesting that office software writes stays well within the limit.
  make_ods(home() / "shallow.ods",
           nested("table:table-row-group", 400, ods_row(nested("text:span", 500, "x"))));
  EXPECT_EQ(read("shallow.ods").value()["text"], "--- Sheet: T (1 rows) ---\nx\n");

  // A sheet nested too deeply is passed over like a damaged one; the others are read.
  make_xlsx(home() / "deep.xlsx", {{"Deep", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" +
                                                nested("r", 100'000, "") + "</is></c></row>"},
                                   {"Plain", "<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>"}});
  EXPECT_EQ(read("deep.xlsx").value()["text"], "--- Sheet: Plain (1 rows) ---\n7\n");

  // The text scanner of .docx and .pptx parts never nests.
  make_zip(
      home() / "deep.docx",
      {{"word/document.xml",
        "<w:document>" + nested("w:sdt", 1'000'000, "<w:p><w:t>x</w:t></w:p>") + "</w:document>"}});
  EXPECT_EQ(read("deep.docx").value()["text"], "x\n");
}

}  // namespace
}  // namespace velto::computer::files
