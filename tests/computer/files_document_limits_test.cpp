// Documents built to exhaust the readers: nesting deep enough to overflow a recursive walk, and
// ZIP entries that inflate far beyond their size on disk.
#include <gtest/gtest.h>

#include "computer/files/reading.hpp"
#include "computer/files/spreadsheet.hpp"
#include "files_test_support.hpp"
#include "support/zip_bomb.hpp"
#include "util/text.hpp"

namespace velto::computer::files {
namespace {

using testing::error_of;
using testing::HomeTest;
using testing::make_zip;
using testing_support::BombEntry;
using testing_support::write_bomb_zip;
namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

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

TEST_F(DocumentLimitsTest, DocumentTypeDeclarationsAreRefused) {
  // Entities that double the text ten times over; no office part declares any, so a part with a
  // document type declaration is not parsed at all.
  std::string entities = "<!ENTITY e0 \"lol\">";
  for (int i = 1; i <= 10; ++i) {
    const std::string before = "&e" + std::to_string(i - 1) + ";";
    entities += "<!ENTITY e" + std::to_string(i) + " \"" + before + before + "\">";
  }
  make_zip(home() / "entities.ods",
           {{"content.xml",
             "<?xml version=\"1.0\"?><!DOCTYPE office:document-content [" + entities +
                 "]><office:document-content><office:body><office:spreadsheet><table:table>" +
                 ods_row("&e10;") +
                 "</table:table></office:spreadsheet></office:body></office:document-content>"}});
  EXPECT_EQ(error_of(read("entities.ods")),
            "Could not open the spreadsheet: content.xml: a document type declaration is not "
            "allowed");
}

TEST_F(DocumentLimitsTest, PartsInflatingPastTheLimitRefuseTheDocument) {
  // Each document holds a part of 257 MiB of blanks (its true size stated), or two of 130 MiB.
  const auto blanks = [](std::string name, std::string head, std::string tail, std::uint64_t mib) {
    return BombEntry{std::move(name), std::move(head), std::string(kMiB, ' '), mib,
                     std::move(tail)};
  };
  const auto part = [](std::string name, std::string text) {
    return BombEntry{std::move(name), std::move(text), "", 0, ""};
  };
  const std::string sheet_head = "<worksheet><sheetData>";
  const std::string sheet_tail = "</sheetData></worksheet>";
  const std::string book =
      "<workbook><sheets><sheet name=\"A\" r:id=\"rId1\"/><sheet name=\"B\" "
      "r:id=\"rId2\"/></sheets></workbook>";
  const std::string book_rels =
      "<Relationships><Relationship Id=\"rId1\" Target=\"sheet1.xml\"/><Relationship "
      "Id=\"rId2\" Target=\"sheet2.xml\"/></Relationships>";
  const std::string content_head =
      "<office:document-content><office:body><office:spreadsheet><table:table table:name=\"T\">";
  struct Case {
    const char* name;
    std::vector<BombEntry> entries;
    std::string message;
  };
  const Case cases[] = {
      {"bomb.docx",
       {blanks("word/document.xml", "<w:document>", "</w:document>", 257)},
       "Could not open this .docx file."},
      {"bomb.pptx",
       {part("ppt/slides/slide1.xml", "<a:p><a:t>one</a:t></a:p>"),
        blanks("ppt/slides/slide2.xml", "<p:sld>", "</p:sld>", 257)},
       "Could not open this .pptx file."},
      {"bomb.xlsx",
       {part("xl/workbook.xml", book), part("xl/_rels/workbook.xml.rels", book_rels),
        blanks("xl/sheet1.xml", sheet_head, sheet_tail, 257)},
       "Could not open the spreadsheet: xl/sheet1.xml: the document's parts inflate past 256 MB"},
      {"two.xlsx",
       {part("xl/workbook.xml", book), part("xl/_rels/workbook.xml.rels", book_rels),
        blanks("xl/sheet1.xml", sheet_head, sheet_tail, 130),
        blanks("xl/sheet2.xml", sheet_head, sheet_tail, 130)},
       "Could not open the spreadsheet: xl/sheet2.xml: the document's parts inflate past 256 MB"},
      {"bomb.ods",
       {blanks("content.xml", content_head,
               "</table:table></office:spreadsheet></office:body></office:document-content>", 257)},
       "Could not open the spreadsheet: content.xml: the document's parts inflate past 256 MB"},
  };
  for (const Case& c : cases) {
    write_bomb_zip(home() / c.name, c.entries);
    EXPECT_EQ(error_of(read(c.name)), c.message) << c.name;
  }
}

TEST_F(DocumentLimitsTest, TextPastTheCapIsNeverInflated) {
  // 330,000 characters of paragraphs, and a CRC-32 that the whole part fails: the reader stops
  // once it has more text than it keeps, before the check at the part's end.
  std::string paragraphs;
  for (int i = 0; i < 1000; ++i) paragraphs += "<w:p><w:r><w:t>0123456789</w:t></w:r></w:p>";
  write_bomb_zip(home() / "long.docx", {{"word/document.xml", "<w:document><w:body>", paragraphs,
                                         30, "</w:body></w:document>", true}});
  std::string lines;
  for (int i = 0; i < 20'000; ++i) lines += "0123456789\n";
  auto r = read("long.docx");
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ((*r)["text"], lines.substr(0, 200'000));
  EXPECT_EQ((*r)["truncated"], true);
}

TEST_F(DocumentLimitsTest, CappedSheetTextIsTheStartOfTheWholeText) {
  // Sheets whose text passes the cap in different ways: the text that read keeps is the start
  // of the whole text that read_sheet gives, whatever the kept cells were cut to.
  std::string long_text(300'000, 'L');
  std::string wide, shared_refs, reversed, shifting;
  for (int r = 1; r <= 500; ++r) {
    const std::string row = std::to_string(r);
    wide += "<row r=\"" + row + "\">";
    for (int c = 0; c < 400; ++c) wide += "<c><v>" + std::to_string(c % 7) + "</v></c>";
    wide += "</row>";
    shared_refs += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"s\"><v>" +
                   std::to_string(r % 2) + "</v></c><c r=\"B" + row + "\"><v>" + row +
                   "</v></c></row>";
    const std::string back = std::to_string(501 - r);
    reversed += "<row r=\"" + back + "\"><c r=\"C" + back + "\" t=\"inlineStr\"><is><t>" +
                std::string(1000, 'r') + back + "</t></is></c></row>";
    // Each row starts one column further left, widening the range as it goes.
    const std::string col(1, static_cast<char>('Z' - (r % 26)));
    shifting += "<row r=\"" + row + "\"><c r=\"" + col + row + "\" t=\"inlineStr\"><is><t>" +
                std::string(700, 's') + "</t></is></c><c r=\"ZZ" + row + "\"><v>1</v></c></row>";
  }
  const std::string shared = "<sst><si><t>" + long_text + "</t></si><si><t>short</t></si></sst>";
  for (const auto& [name, rows] :
       std::vector<std::pair<std::string, std::string>>{{"wide", wide},
                                                        {"shared", shared_refs},
                                                        {"reversed", reversed},
                                                        {"shifting", shifting}}) {
    std::vector<std::pair<std::string, std::string>> entries = {
        {"xl/workbook.xml",
         "<workbook><sheets><sheet name=\"S\" r:id=\"r1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"r1\" Target=\"sheet.xml\"/><Relationship Id=\"r2\" "
         "Type=\"x/sharedStrings\" Target=\"strings.xml\"/></Relationships>"},
        {"xl/sheet.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"},
        {"xl/strings.xml", shared}};
    make_zip(home() / (name + ".xlsx"), entries);
    const std::string whole = read_sheet(home() / (name + ".xlsx")).value();
    ASSERT_GT(util::char_count(whole), 200'000u) << name;
    auto r = read(name + ".xlsx");
    ASSERT_TRUE(r) << name << ": " << error_of(r);
    EXPECT_EQ((*r)["text"], std::string(util::clip(whole, 200'000))) << name;
    EXPECT_EQ((*r)["truncated"], true) << name;
  }
}

}  // namespace
}  // namespace velto::computer::files
