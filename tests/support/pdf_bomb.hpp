#pragma once
// A small PDF whose one page shows a single string of `letters` letters, packed with zlib into a
// few hundred kilobytes: the PDF library holds the whole string, and more, while it reads it.
#include <cstdint>
#include <filesystem>

#include "support/pdf_file.hpp"

namespace velto::testing_support {

inline void write_pdf_bomb(const std::filesystem::path& path, std::uint64_t letters) {
  write_pdf(path, {
                      "<< /Type /Catalog /Pages 2 0 R >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                      "/Resources << /Font << /F1 5 0 R >> >> >>",
                      packed_stream("BT /F1 12 Tf 72 720 Td (", "A", letters, ") Tj ET"),
                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                  });
}

}  // namespace velto::testing_support
