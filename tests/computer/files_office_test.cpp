// Word and PowerPoint documents: the ZIP reader and the XML text scanner.
#include <gtest/gtest.h>

#include "computer/files/office_xml.hpp"
#include "computer/files/reading.hpp"
#include "computer/files/zip_archive.hpp"
#include "files_test_support.hpp"

namespace velto::computer::files {
namespace {

using testing::error_of;
using testing::HomeTest;
using testing::make_zip;
using testing::read_file;
namespace fs = std::filesystem;

const fs::path kData = fs::path(VELTO_TEST_DATA_DIR) / "files";

TEST(OfficeXmlText, ScansRunsAndParagraphEnds) {
  struct Case {
    std::string xml, text;
  } cases[] = {
      // Entities decode one level deep; numeric references stay.
      {"<w:p><w:r><w:t>a &lt; b</w:t></w:r><w:r><w:t xml:space=\"preserve\"> &amp;lt; c</w:t>"
       "</w:r></w:p>",
       "a < b &lt; c\n"},
      {"<w:p><w:t>&quot;x&apos; &gt; &amp;amp; &#233;</w:t></w:p>", "\"x' > &amp; &#233;\n"},
      // Tabs, tables, cells and empty text elements give nothing; runs of a paragraph join.
      {"<w:p><w:t>x</w:t><w:tab/><w:t>y</w:t></w:p><w:tbl><w:tc><w:p><w:t/><w:t>z</w:t></w:p>"
       "</w:tc></w:tbl>",
       "xy\nz\n"},
      // An unclosed run ends the text, keeping what came before.
      {"<w:p><w:t>one</w:t></w:p><w:t>two", "one\n"},
      {"<w:p><w:t>one</w:t></w:p><w:t", "one\n"},
      {"<w:p><w:t>one</w:t></w:p><w:t attr", "one\n"},
      {"", ""},
      {"<w:p/></w:p></w:p>", "\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(office_xml_text(c.xml, "w:t", "</w:p>"), c.text) << c.xml;
  // A paragraph end that is not a tag is still found.
  EXPECT_EQ(office_xml_text("a|b<w:t>x</w:t>|", "w:t", "|"), "\nx\n");
  EXPECT_EQ(office_xml_text("<a:p><a:r><a:t>Title</a:t></a:r></a:p><a:p><a:t>x</a:t></a:p>", "a:t",
                            "</a:p>"),
            "Title\nx\n");
}

class ZipEntryTest : public HomeTest {};

TEST_F(ZipEntryTest, ReadsOneEntryWholeOrGivesNone) {
  const fs::path zip = home() / "a.zip";
  make_zip(zip, {{"word/document.xml", std::string(100'000, 'x')},
                 {"latin1.xml", "caf\xE9"},
                 {"mixed.xml", "0123456789abcdef caf\xC3\xA9 0123456789abcdef \xE2\x82\xAC."},
                 {"late-bad.xml", "0123456789abcdef caf\xC3\xA9 0123456789abcdef \xE2\x82."},
                 {"empty.xml", ""}});
  EXPECT_EQ(zip_entry(zip, "word/document.xml"), std::string(100'000, 'x'));
  EXPECT_EQ(zip_entry(zip, "empty.xml"), "");
  EXPECT_EQ(zip_entry(zip, "Word/document.xml"), std::nullopt);  // names are case-sensitive
  EXPECT_EQ(zip_entry(zip, "missing.xml"), std::nullopt);
  EXPECT_EQ(zip_entry(zip, "latin1.xml"), std::nullopt);  // not UTF-8
  EXPECT_EQ(zip_entry(zip, "mixed.xml"),
            "0123456789abcdef caf\xC3\xA9 0123456789abcdef \xE2\x82\xAC.");
  EXPECT_EQ(zip_entry(zip, "late-bad.xml"), std::nullopt);
  EXPECT_EQ(zip_entry(home() / "missing.zip", "x"), std::nullopt);
  put("plain.zip", "not a zip");
  EXPECT_EQ(zip_entry(home() / "plain.zip", "x"), std::nullopt);
}

TEST_F(ZipEntryTest, DamagedDataFailsTheCrcCheck) {
  const fs::path zip = home() / "stored.zip";
  const std::string payload = "<w:t>payload-that-will-be-damaged</w:t>";
  {
    int code = 0;
    zip_t* z = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr);
    zip_source_t* source = zip_source_buffer(z, payload.data(), payload.size(), 0);
    const zip_int64_t index = zip_file_add(z, "entry.xml", source, 0);
    ASSERT_GE(index, 0);
    ASSERT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  ASSERT_EQ(zip_entry(zip, "entry.xml"), payload);
  std::string bytes = read_file(zip);
  const std::size_t at = bytes.find("will-be");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'W';
  put_at(zip, bytes);
  EXPECT_EQ(zip_entry(zip, "entry.xml"), std::nullopt);
}

class DocumentTest : public HomeTest {};

TEST_F(DocumentTest, DocxText) {
  make_zip(home() / "memo.docx",
           {{"word/document.xml",
             "<?xml version=\"1.0\"?><w:document><w:body><w:p><w:r><w:t>Tom &amp; Jerry &lt;3"
             "</w:t></w:r></w:p><w:p><w:r><w:t>&amp;lt;</w:t><w:tab/><w:t>end</w:t></w:r></w:p>"
             "</w:body></w:document>"}});
  auto r = read("memo.docx");
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ(*r, (util::Json{{"format", "docx"},
                            {"path", "~/memo.docx"},
                            {"text", "Tom & Jerry <3\n&lt;end\n"},
                            {"truncated", false}}));

  make_zip(home() / "empty.docx", {{"word/other.xml", "<w:t>x</w:t>"}});
  put("plain.docx", "plain text");
  for (const char* name : {"empty.docx", "plain.docx"}) {
    EXPECT_EQ(error_of(read(name)), "Could not open this .docx file.") << name;
  }
}

TEST_F(DocumentTest, DocxFromLibreOffice) {
  fs::copy_file(kData / "letter.docx", home() / "letter.docx");
  auto r = read("letter.docx");
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ((*r)["text"],
            "Quarterly report <draft> & notes\nNameValue\nCaf\xC3\xA9 na\xC3\xAFve, bold end\n"
            "Second page text\n");
}

TEST_F(DocumentTest, PptxReadsSlidesUpToTheFirstGap) {
  const auto slide = [](const std::string& text) {
    return "<p:sld><a:p><a:r><a:t>" + text + "</a:t></a:r></a:p></p:sld>";
  };
  make_zip(home() / "deck.pptx", {{"ppt/slides/slide1.xml", slide("One")},
                                  {"ppt/slides/slide2.xml", slide("Two")},
                                  {"ppt/slides/slide4.xml", slide("Four")}});
  auto r = read("deck.pptx");
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ((*r)["text"], "--- Slide 1 ---\nOne\n\n--- Slide 2 ---\nTwo\n\n");
  EXPECT_EQ((*r)["format"], "pptx");

  make_zip(home() / "no-first.pptx", {{"ppt/slides/slide2.xml", slide("Two")}});
  put("plain.pptx", "plain text");
  for (const char* name : {"no-first.pptx", "plain.pptx"}) {
    EXPECT_EQ(error_of(read(name)), "Could not open this .pptx file.") << name;
  }
}

TEST_F(DocumentTest, PptxFromLibreOffice) {
  fs::copy_file(kData / "deck.pptx", home() / "deck.pptx");
  auto r = read("deck.pptx");
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ((*r)["text"],
            "--- Slide 1 ---\nWelcome\nFirst point & more\n\n--- Slide 2 ---\nRoadmap\n\n"
            "--- Slide 3 ---\nThanks\n\n");
}

}  // namespace
}  // namespace velto::computer::files
