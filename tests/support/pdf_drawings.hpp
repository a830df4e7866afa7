#pragma once
// A PDF of drawings, as a plan is: every page draws the same `lines` lines, one path each, and
// shows one line of text, "Sheet N of the plan". The drawing is one stream that all pages share,
// so the file stays small while the PDF library goes through every path of every page.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/pdf_file.hpp"

namespace velto::testing_support {

inline std::string plan_sheet_text(int page) {
  return "Sheet " + std::to_string(page) + " of the plan";
}

inline void write_drawing_pdf(const std::filesystem::path& path, int pages, std::uint64_t lines) {
  // 1 catalog, 2 page tree, 3 drawing, 4 font, then each page and its text.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "",
      packed_stream("", "10 10 m 200 300 l S\n", lines, ""),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string kids;
  for (int page = 1; page <= pages; ++page) {
    const std::size_t number = objects.size() + 1;
    kids += std::to_string(number) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [3 0 R " +
                      std::to_string(number + 1) +
                      " 0 R] /Resources << /Font << /F1 4 0 R >> >> >>");
    const std::string text = "BT /F1 12 Tf 72 720 Td (" + plan_sheet_text(page) + ") Tj ET";
    objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text +
                      "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  write_pdf(path, objects);
}

}  // namespace velto::testing_support
