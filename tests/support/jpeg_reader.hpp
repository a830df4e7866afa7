#pragma once
// Decoding a JPEG in a test: its size, its RGB pixels and the header's tables and sampling.
// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

namespace velto::testing_support {

struct DecodedJpeg {
  bool ok = false;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;                   // rows top to bottom, 3 bytes a pixel
  std::array<std::array<int, 2>, 3> sampling{};    // horizontal, vertical factor per component
  std::array<unsigned, DCTSIZE2> luma_quant{};     // table of component 0, natural order
  std::array<unsigned, 17> luma_dc_code_counts{};  // codes of each length 1..16 (index 0 unused)
};

namespace jpeg_reader_detail {
struct Errors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};
[[noreturn]] inline void jump_out(j_common_ptr info) {
  std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1);
}
}  // namespace jpeg_reader_detail

// `ok` is false when the bytes are not a JPEG the library can read.
inline DecodedJpeg decode_jpeg(const std::string& bytes) {
  DecodedJpeg out;
  jpeg_decompress_struct info{};
  jpeg_reader_detail::Errors errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = jpeg_reader_detail::jump_out;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    out.ok = false;
    return out;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  for (int c = 0; c < info.num_components && c < 3; ++c) {
    out.sampling[c] = {info.comp_info[c].h_samp_factor, info.comp_info[c].v_samp_factor};
  }
  if (const JQUANT_TBL* table = info.quant_tbl_ptrs[info.comp_info[0].quant_tbl_no]) {
    for (int i = 0; i < DCTSIZE2; ++i) out.luma_quant[i] = table->quantval[i];
  }
  if (const JHUFF_TBL* table = info.dc_huff_tbl_ptrs[info.comp_info[0].dc_tbl_no]) {
    for (int i = 0; i < 17; ++i) out.luma_dc_code_counts[i] = table->bits[i];
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.rgb.resize(std::size_t(out.width) * out.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgb.data() + std::size_t{info.output_scanline} * out.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  out.ok = true;
  return out;
}

}  // namespace velto::testing_support
