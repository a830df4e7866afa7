#pragma once
// Feeding a zlib stream piece by piece, for the test files that pack large contents small.
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace velto::testing_support {

// Deflates `input` with the stream `z` into `out`, ending the piece with `flush`.
inline void deflate_piece(z_stream& z, std::string_view input, int flush, std::string& out) {
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  char buffer[1 << 16];
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    if (deflate(&z, flush) == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
    out.append(buffer, sizeof buffer - z.avail_out);
  } while (z.avail_out == 0 || z.avail_in > 0);
}

}  // namespace velto::testing_support
