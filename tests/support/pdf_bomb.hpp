#pragma once
// A small PDF whose one page shows a single string of `letters` letters, packed with zlib into a
// few hundred kilobytes: the PDF library holds the whole string, and more, while it reads it.
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velto::testing_support {

inline void write_pdf_bomb(const std::filesystem::path& path, std::uint64_t letters) {
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) throw std::runtime_error("deflateInit failed");
  std::string packed;
  char buffer[1 << 16];
  const auto feed = [&](const std::string& input, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      if (deflate(&z, flush) == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
      packed.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0 || z.avail_in > 0);
  };
  feed("BT /F1 12 Tf 72 720 Td (", Z_NO_FLUSH);
  const std::string chunk(1 << 20, 'A');
  for (std::uint64_t left = letters; left > 0;) {
    const std::uint64_t n = std::min<std::uint64_t>(left, chunk.size());
    feed(chunk.substr(0, n), Z_NO_FLUSH);
    left -= n;
  }
  feed(") Tj ET", Z_FINISH);
  deflateEnd(&z);

  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font "
      "<< /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" +
          packed + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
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
