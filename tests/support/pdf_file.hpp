#pragma once
// Small PDF files written from their objects, for the PDF reader's tests.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/deflate_piece.hpp"

namespace velto::testing_support {

// A stream object (dictionary and data) whose content is `prefix`, `count` times `unit`, then
// `suffix`, packed with zlib: a few hundred kilobytes hold hundreds of megabytes of content.
inline std::string packed_stream(std::string_view prefix, std::string_view unit,
                                 std::uint64_t count, std::string_view suffix) {
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) throw std::runtime_error("deflateInit failed");
  std::string packed;
  const auto feed = [&](std::string_view input, int flush) {
    deflate_piece(z, input, flush, packed);
  };
  feed(prefix, Z_NO_FLUSH);
  const std::uint64_t per_chunk = std::max<std::uint64_t>(1, (1 << 20) / unit.size());
  std::string chunk;
  for (std::uint64_t i = 0; i < per_chunk; ++i) chunk += unit;
  for (std::uint64_t left = count; left > 0;) {
    const std::uint64_t n = std::min(left, per_chunk);
    feed(std::string_view(chunk).substr(0, n * unit.size()), Z_NO_FLUSH);
    left -= n;
  }
  feed(suffix, Z_FINISH);
  deflateEnd(&z);
  return "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" +
         packed + "\nendstream";
}

// Writes a PDF of `objects`, numbered from 1 in their order, the first being the catalog.
inline void write_pdf(const std::filesystem::path& path, const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t at : offsets) {
    const std::string digits = std::to_string(at);
    out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << out;
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace velto::testing_support
