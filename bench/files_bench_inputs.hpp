#pragma once
// Generated inputs for the file-action benchmarks: a folder tree of about 100,000 entries, a
// 100-page PDF, a large .docx, a .xlsx of 100,000 cells, ZIP bombs and damaged PDFs.
// Deterministic.
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/pdf_bomb.hpp"
#include "support/zip_bomb.hpp"

namespace velto::bench::files_inputs {

namespace fs = std::filesystem;

class Words {
 public:
  std::string sentence(int count) {
    static const char* const kWords[] = {
        "budget", "meeting", "report",  "quarter", "review", "plan",   "draft",  "summary",
        "client", "project", "invoice", "numbers", "growth", "team",   "design", "launch",
        "notes",  "agenda",  "office",  "travel",  "costs",  "market", "sales",  "forecast"};
    std::string out;
    for (int i = 0; i < count; ++i) {
      seed_ = seed_ * 1664525u + 1013904223u;
      if (i > 0) out += ' ';
      out += kWords[(seed_ >> 16) % std::size(kWords)];
    }
    return out;
  }

 private:
  std::uint32_t seed_ = 20240601;
};

inline void write_zip(const fs::path& path,
                      const std::vector<std::pair<std::string, std::string>>& entries) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (zip == nullptr) throw std::runtime_error("cannot create " + path.string());
  for (const auto& [name, data] : entries) {
    zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
    if (zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
      throw std::runtime_error("cannot add " + name);
    }
  }
  if (zip_close(zip) != 0) throw std::runtime_error("cannot write " + path.string());
}

// 10 x 10 x 10 folders, 99 empty files in each leaf, ten of them named needle-*.
inline void make_tree(const fs::path& root) {
  int needles = 0;
  for (int a = 0; a < 10; ++a) {
    for (int b = 0; b < 10; ++b) {
      for (int c = 0; c < 10; ++c) {
        const fs::path leaf = root / ("part" + std::to_string(a)) / ("sect" + std::to_string(b)) /
                              ("unit" + std::to_string(c));
        fs::create_directories(leaf);
        for (int n = 0; n < 99; ++n) {
          std::string name =
              "note-" + std::to_string(a * 100 + b * 10 + c) + "-" + std::to_string(n) + ".txt";
          if (n == 50 && (a * 100 + b * 10 + c) % 100 == 37) {
            name = "needle-" + std::to_string(needles++) + ".txt";
          }
          std::ofstream(leaf / name);
        }
      }
    }
  }
}

// A plain PDF: Helvetica text, 55 lines of about 90 characters on each page.
inline void make_pdf(const fs::path& path, int pages) {
  Words words;
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  const auto object = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += std::to_string(4 + 2 * p) + " 0 R ";
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int p = 0; p < pages; ++p) {
    object(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 "
        "0 R >> >> /Contents " +
        std::to_string(5 + 2 * p) + " 0 R >>");
    std::string content = "BT /F1 9 Tf 12 TL 40 760 Td\n";
    for (int line = 0; line < 55; ++line) {
      content += "(Page " + std::to_string(p + 1) + " line " + std::to_string(line + 1) + ": " +
                 words.sentence(11) + ") Tj T*\n";
    }
    content += "ET";
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream");
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t at : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  std::ofstream(path, std::ios::binary) << out;
}

inline const char* kRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
    "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"";

// Paragraphs with a bold run, a plain run with escaped characters, a tab and a last run.
inline void make_docx(const fs::path& path, int paragraphs) {
  Words words;
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  for (int i = 0; i < paragraphs; ++i) {
    xml +=
        "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>"
        "Item " +
        std::to_string(i) + "</w:t></w:r><w:r><w:t xml:space=\"preserve\"> " + words.sentence(12) +
        " &amp; " + words.sentence(4) + " &lt;ok&gt;</w:t></w:r><w:r><w:tab/><w:t>" +
        words.sentence(3) + "</w:t></w:r></w:p>";
  }
  xml += "<w:sectPr/></w:body></w:document>";
  write_zip(path, {{"[Content_Types].xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas."
                    "openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
                    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                    "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override "
                    "PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-"
                    "officedocument.wordprocessingml.document.main+xml\"/></Types>"},
                   {"_rels/.rels", std::string(kRels) + "word/document.xml\"/></Relationships>"},
                   {"word/document.xml", xml}});
}

// One sheet: rows x 10 columns, five of numbers and five of shared strings.
inline void make_xlsx(const fs::path& path, int rows) {
  Words words;
  std::vector<std::string> pool;
  for (int i = 0; i < 1000; ++i) pool.push_back(words.sentence(3));
  std::string sst =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
      std::to_string(rows * 5) + "\" uniqueCount=\"1000\">";
  for (const auto& s : pool) sst += "<si><t>" + s + "</t></si>";
  sst += "</sst>";
  std::string sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><dimension "
      "ref=\"A1:J" +
      std::to_string(rows) + "\"/><sheetData>";
  for (int r = 1; r <= rows; ++r) {
    const std::string row = std::to_string(r);
    sheet += "<row r=\"" + row + "\">";
    for (int c = 0; c < 10; ++c) {
      const std::string ref = std::string(1, static_cast<char>('A' + c)) + row;
      if (c < 5) {
        const std::string value = c % 2 == 0 ? std::to_string(r * 7 + c)
                                             : std::to_string(r) + "." + std::to_string(c * 25);
        sheet += "<c r=\"" + ref + "\"><v>" + value + "</v></c>";
      } else {
        sheet +=
            "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string((r * 10 + c) % 1000) + "</v></c>";
      }
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  write_zip(
      path,
      {{"[Content_Types].xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats."
        "org/package/2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/"
        "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
        "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+"
        "xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/><Override "
        "PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-"
        "officedocument.spreadsheetml.sharedStrings+xml\"/><Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "</Types>"},
       {"_rels/.rels", std::string(kRels) + "xl/workbook.xml\"/></Relationships>"},
       {"xl/workbook.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas."
        "openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
            ns +
            "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas."
        "openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
            ns +
            "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
            ns +
            "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"" +
            ns + "/styles\" Target=\"styles.xml\"/></Relationships>"},
       {"xl/styles.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"http://schemas."
        "openxmlformats.org/spreadsheetml/2006/main\"><cellXfs count=\"1\"><xf numFmtId=\"0\"/>"
        "</cellXfs></styleSheet>"},
       {"xl/sharedStrings.xml", sst},
       {"xl/worksheets/sheet1.xml", sheet}});
}

// `text` repeated to fill one MiB (or a little less).
inline std::string mebibyte_of(const std::string& text) {
  std::string out;
  while (out.size() + text.size() <= (std::size_t{1} << 20)) out += text;
  return out;
}

// PDFs that the PDF library would spend long on: a header and then nothing but a hole of 1 or
// 4 GiB (the library scans it all for the document's objects), the same with a trailer whose
// cross-reference offset leads nowhere (scanned all the same), and a page whose one string
// inflates from 200 KB to 200 MB.
inline void make_damaged_pdfs(const fs::path& dir) {
  const auto hole = [&](const char* name, std::uintmax_t size, const std::string& trailer) {
    std::ofstream(dir / name, std::ios::binary) << "%PDF-1.4\n";
    fs::resize_file(dir / name, size - trailer.size());
    std::ofstream(dir / name, std::ios::binary | std::ios::app) << trailer;
  };
  constexpr std::uintmax_t kGiB = std::uintmax_t{1} << 30;
  hole("header-1g.pdf", kGiB, "");
  hole("header-4g.pdf", 4 * kGiB, "");
  hole("trailer-1g.pdf", kGiB, "startxref\n12345\n%%EOF\n");
  testing_support::write_pdf_bomb(dir / "string.pdf", 200'000'000);
}

// Office documents with one part that inflates to about 4 GB (its size stated truly, as a ZIP
// tool writes it), and documents whose part inflates to 255 MiB, just within what a document may
// inflate to, so that the reader goes through all of it.
inline void make_bombs(const fs::path& dir) {
  using testing_support::BombEntry;
  using testing_support::write_bomb_zip;
  constexpr std::uint64_t kFourGb = 3800;  // MiB: about 4 GB, within a ZIP without ZIP64
  constexpr std::uint64_t kNear = 255;     // MiB
  const auto part = [](std::string name, std::string text) {
    return BombEntry{std::move(name), std::move(text), "", 0, ""};
  };
  const std::string paragraph = "<w:p><w:r><w:t>bomb</w:t></w:r></w:p>";
  const std::string markup = "<w:r/>";
  const std::string book =
      "<workbook><sheets><sheet name=\"Bomb\" r:id=\"rId1\"/></sheets></workbook>";
  const std::string rels =
      "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
      "</Relationships>";
  const std::string row = "<row><c><v>1</v></c></row>";
  const std::string ods_row =
      "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
      "</table:table-row>";
  const std::string ods_head =
      "<office:document-content><office:body><office:spreadsheet><table:table "
      "table:name=\"Bomb\">";
  const std::string ods_tail =
      "</table:table></office:spreadsheet></office:body></office:document-content>";
  const auto docx = [&](const std::string& unit, std::uint64_t mib) {
    return std::vector<BombEntry>{{"word/document.xml", "<w:document><w:body>", mebibyte_of(unit),
                                   mib, "</w:body></w:document>"}};
  };
  const auto xlsx = [&](std::uint64_t mib) {
    return std::vector<BombEntry>{part("xl/workbook.xml", book),
                                  part("xl/_rels/workbook.xml.rels", rels),
                                  {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>",
                                   mebibyte_of(row), mib, "</sheetData></worksheet>"}};
  };
  const auto ods = [&](std::uint64_t mib) {
    return std::vector<BombEntry>{
        part("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
        {"content.xml", ods_head, mebibyte_of(ods_row), mib, ods_tail}};
  };
  write_bomb_zip(dir / "bomb.docx", docx(paragraph, kFourGb));
  write_bomb_zip(dir / "bomb.pptx",
                 {{"ppt/slides/slide1.xml", "<p:sld>",
                   mebibyte_of("<a:p><a:r><a:t>bomb</a:t></a:r></a:p>"), kFourGb, "</p:sld>"}});
  write_bomb_zip(dir / "bomb.xlsx", xlsx(kFourGb));
  write_bomb_zip(dir / "bomb.ods", ods(kFourGb));
  write_bomb_zip(dir / "near.docx", docx(markup, kNear));
  write_bomb_zip(dir / "near.xlsx", xlsx(kNear));
  write_bomb_zip(dir / "near.ods", ods(kNear));
}

}  // namespace velto::bench::files_inputs
