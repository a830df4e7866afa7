// Spreadsheet text: sheets, used ranges, row limits and cell values.
#include <gtest/gtest.h>

#include "computer/files/reading.hpp"
#include "computer/files/spreadsheet.hpp"
#include "files_test_support.hpp"

namespace velto::computer::files {
namespace {

using testing::error_of;
using testing::HomeTest;
using testing::make_zip;
namespace fs = std::filesystem;

const fs::path kData = fs::path(VELTO_TEST_DATA_DIR) / "files";

struct SheetPart {
  std::string name;
  std::optional<std::string> xml;  // none: the workbook names a part that is missing
};

// An .xlsx workbook as office software lays it out, with one part per sheet.
void make_xlsx(const fs::path& path, const std::vector<SheetPart>& sheets,
               const std::string& shared_strings = "") {
  std::string book =
      "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/"
      "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/"
      "2006/relationships\"><sheets>";
  std::string rels = "<?xml version=\"1.0\"?><Relationships>";
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    book += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "worksheet\" Target=\"worksheets/sheet" +
            n + ".xml\"/>";
    if (sheets[i].xml) entries.emplace_back("xl/worksheets/sheet" + n + ".xml", *sheets[i].xml);
  }
  if (!shared_strings.empty()) {
    rels +=
        "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/>";
    entries.emplace_back("xl/sharedStrings.xml", shared_strings);
  }
  entries.emplace_back("xl/workbook.xml", book + "</sheets></workbook>");
  entries.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
  entries.emplace_back(
      "_rels/.rels",
      "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
      "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
      "</Relationships>");
  make_zip(path, entries);
}

std::string worksheet(const std::string& rows) {
  return "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
         "spreadsheetml/2006/main\"><sheetData>" +
         rows + "</sheetData></worksheet>";
}

// Rows 1..n, each with the row number in column A; written last row first when `reversed`.
std::string numbered_rows(int n, bool reversed = false) {
  std::string rows;
  for (int i = 1; i <= n; ++i) {
    const std::string r = std::to_string(reversed ? n + 1 - i : i);
    rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + r + "</v></c></row>";
  }
  return worksheet(rows);
}

// The content part of an .ods workbook holding these tables.
std::string ods_content(const std::string& tables) {
  return "<?xml version=\"1.0\"?><office:document-content "
         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
         "<office:spreadsheet>" +
         tables + "</office:spreadsheet></office:body></office:document-content>";
}

void make_ods(const fs::path& path, const std::string& content) {
  make_zip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                  {"content.xml", content}});
}

std::string lines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += std::to_string(i) + "\n";
  return out;
}

class SheetTest : public HomeTest {};

TEST_F(SheetTest, CellValuesAndUsedRange) {
  const std::string shared =
      "<sst><si><t>plain</t></si><si><r><t>rich </t></r><r><t>text</t></r><rPh><t>ignored</t>"
      "</rPh></si></sst>";
  const std::string rows =
      "<row r=\"2\"><c r=\"B2\"><v>42</v></c><c r=\"C2\"><v>0.25</v></c><c r=\"D2\"><v>3.0</v>"
      "</c><c r=\"E2\" t=\"n\"><v>1E20</v></c><c r=\"F2\"><v>1.5E-7</v></c><c r=\"G2\" t=\"b\">"
      "<v>1</v></c><c r=\"H2\" t=\"e\"><v>#N/A</v></c></row>"
      "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>1</v></c><c r=\"D3\" t=\"inlineStr\"><is><t>inline &amp;"
      " more</t></is></c><c r=\"E3\" t=\"str\"><v>formula text</v></c><c r=\"F3\" t=\"b\"><v>0"
      "</v></c><c r=\"G3\"><v>-12</v></c><c r=\"H3\" t=\"s\"><v>0</v></c><c r=\"I3\" "
      "t=\"e\"><v>#GETTING_DATA</v></c></row>"
      "<row r=\"5\"><c r=\"C5\" s=\"1\"/></row>";
  make_xlsx(home() / "types.xlsx", {{"Types", worksheet(rows)}}, shared);
  auto r = read("types.xlsx");
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ((*r)["format"], "xlsx");
  EXPECT_EQ((*r)["text"],
            "--- Sheet: Types (2 rows) ---\n"
            "42\t0.25\t3\t100000000000000000000\t0.00000015\ttrue\t#N/A\t\n"
            "rich text\t\tinline & more\tformula text\tfalse\t-12\tplain\t#DATA!\n");
}

TEST_F(SheetTest, FirstFiveSheetsAndUnreadableOnesPassedOver) {
  std::vector<SheetPart> seven;
  for (int i = 1; i <= 7; ++i) seven.push_back({"S" + std::to_string(i), numbered_rows(i)});
  make_xlsx(home() / "seven.xlsm", seven);
  auto r = read_sheet(home() / "seven.xlsm");
  ASSERT_TRUE(r) << error_of(r);
  std::string expected;
  for (int i = 1; i <= 5; ++i) {
    expected += "--- Sheet: S" + std::to_string(i) + " (" + std::to_string(i) + " rows) ---\n" +
                lines(1, i);
  }
  EXPECT_EQ(*r, expected);

  for (const auto& broken : {std::optional<std::string>(), std::optional<std::string>("<oops")}) {
    seven[1].xml = broken;
    make_xlsx(home() / "broken.xlsx", seven);
    auto b = read_sheet(home() / "broken.xlsx");
    ASSERT_TRUE(b) << error_of(b);
    EXPECT_EQ(*b,
              "--- Sheet: S1 (1 rows) ---\n1\n--- Sheet: S3 (3 rows) ---\n1\n2\n3\n"
              "--- Sheet: S4 (4 rows) ---\n1\n2\n3\n4\n--- Sheet: S5 (5 rows) ---\n" +
                  lines(1, 5));
  }
}

TEST_F(SheetTest, FiveHundredRowsAreShown) {
  make_xlsx(
      home() / "rows.xlsx",
      {{"Exact", numbered_rows(500)}, {"More", numbered_rows(501)}, {"Blank", worksheet("")}});
  auto r = read_sheet(home() / "rows.xlsx");
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ(*r, "--- Sheet: Exact (500 rows) ---\n" + lines(1, 500) +
                    "--- Sheet: More (501 rows) ---\n" + lines(1, 500) +
                    "\xE2\x80\xA6 1 more rows\n--- Sheet: Blank (0 rows) ---\n");
  // Rows stored out of order give the same text.
  make_xlsx(home() / "reversed.xlsx", {{"More", numbered_rows(501, true)}});
  EXPECT_EQ(read_sheet(home() / "reversed.xlsx").value(),
            "--- Sheet: More (501 rows) ---\n" + lines(1, 500) + "\xE2\x80\xA6 1 more rows\n");
  make_xlsx(home() / "none.xlsx", {});
  EXPECT_EQ(read_sheet(home() / "none.xlsx").value(), "");
}

TEST_F(SheetTest, OdsRepeatsAndTextParagraphs) {
  const std::string content =
      "<?xml version=\"1.0\"?><office:document-content "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
      "<office:spreadsheet><table:table table:name=\"R\">"
      "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell/>"
      "<table:table-cell office:value-type=\"float\" office:value=\"7\" "
      "table:number-columns-repeated=\"2\"/></table:table-row>"
      "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>a<text:s "
      "text:c=\"2\"/>b<text:tab/>c</text:p><text:p><text:span>second</text:span></text:p>"
      "</table:table-cell><table:table-cell office:value-type=\"boolean\" "
      "office:boolean-value=\"true\"/><table:table-cell office:value-type=\"percentage\" "
      "office:value=\"0.125\"/></table:table-row>"
      "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
      "table:number-columns-repeated=\"16384\"/></table:table-row>"
      "</table:table></office:spreadsheet></office:body></office:document-content>";
  make_zip(home() / "rep.ods", {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                {"content.xml", content}});
  auto r = read("rep.ods");
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ((*r)["text"],
            "--- Sheet: R (3 rows) ---\n\t7\t7\n\t7\t7\na  b\tc\nsecond\ttrue\t0.125\n");
}

TEST_F(SheetTest, WhiteSpaceBetweenRunsIsKept) {
  // As in the utf8.xlsx sample of xlsx2csv: a greeting split into formatted runs, the middle one
  // a single blank.
  const std::string run_format =
      "<rPr><sz val=\"11\"/><rFont val=\"MS PGothic\"/><family val=\"2\"/></rPr>";
  const std::string shared = "<sst><si><r><t>สวัสดี</t></r><r>" + run_format +
                             "<t xml:space=\"preserve\"> </t></r><r>" + run_format +
                             "<t>ครับ</t></r></si><si><t xml:space=\"preserve\">  </t></si></sst>";
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
      "<c r=\"C1\" t=\"inlineStr\"><is><r><t>a</t></r><r><t xml:space=\"preserve\"> </t></r>"
      "<r><t>b</t></r></is></c><c r=\"D1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">\t"
      "</t></is></c><c r=\"E1\"><v>1</v></c></row>";
  make_xlsx(home() / "runs.xlsx", {{"Runs", worksheet(rows)}}, shared);
  EXPECT_EQ(read_sheet(home() / "runs.xlsx").value(),
            "--- Sheet: Runs (1 rows) ---\n"
            "สวัสดี ครับ\t  \ta b\t\t\t1\n");

  make_ods(home() / "runs.ods",
           ods_content("<table:table table:name=\"Runs\"><table:table-row>"
                       "<table:table-cell office:value-type=\"string\"><text:p><text:span>x"
                       "</text:span><text:span> </text:span><text:span>y</text:span></text:p>"
                       "</table:table-cell><table:table-cell office:value-type=\"string\">"
                       "<text:p> </text:p><text:p><text:span>z</text:span> <text:a>w</text:a>"
                       "</text:p></table:table-cell></table:table-row></table:table>"));
  EXPECT_EQ(read_sheet(home() / "runs.ods").value(), "--- Sheet: Runs (1 rows) ---\nx y\t \nz w\n");
}

TEST_F(SheetTest, WorkbooksFromLibreOffice) {
  const std::string notes =
      "--- Sheet: Notes (2 rows) ---\nTom & Jerry <3\t0.5\n\t-7\n"
      "--- Sheet: Empty (0 rows) ---\n";
  const std::string xml_formats =
      "--- Sheet: Budget (4 rows) ---\nItem\tAmount\tDue\nRent\t1200\t45366\n"
      "Food & drink\t350.25\t#DIV/0!\nTotal\t1550.25\t\n" +
      notes;
  for (const char* name : {"budget.xlsx", "budget.ods", "budget.xls"}) {
    EXPECT_EQ(read_sheet(kData / name).value(), xml_formats) << name;
  }
}

TEST_F(SheetTest, XlsFormulaCellsGiveTheirStoredResults) {
  // Numbers, text (8-bit, 16-bit, empty, and long enough to be continued in a second record),
  // truth values and errors; a formula alone in the last row and column widens the range; the
  // second sheet's formula refers to the first.
  std::string text = read_sheet(kData / "formulas.xls").value();
  std::string long_text;
  for (int i = 0; i < 2000; ++i) long_text += "long ";
  if (const std::size_t at = text.find(long_text); at != std::string::npos) {
    text.replace(at, long_text.size(), "<2000 x long>");
  }
  EXPECT_EQ(text,
            "--- Sheet: Results (5 rows) ---\n"
            "number\t6\t0.25\t-1.4142135623730951\t\t\n"
            "text\tabcd\t\u20AC 5\t\t<2000 x long>\t\n"
            "truth\ttrue\tfalse\t\t\t\n"
            "error\t#DIV/0!\t#N/A\t#NUM!\t#VALUE!\t#NAME?\n"
            "\t\t\t\t\t7\n"
            "--- Sheet: Second (1 rows) ---\nfrom first\t60\n");
}

}  // namespace
}  // namespace velto::computer::files
