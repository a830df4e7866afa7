#include "computer/vision/image.hpp"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <memory>
#include <stdexcept>
#include <utility>

#include "util/base64.hpp"

namespace velto::computer::vision {
namespace {

struct SwsFree {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using Scaler = std::unique_ptr<SwsContext, SwsFree>;

// The scaler's vector loads read past the end of a source row (32 bytes seen); this margin
// covers them, and the planes keep it after their last row for its vector stores.
constexpr std::size_t kSpill = 256;
// Rows of the planes start at multiples of this, as the scaler's aligned stores prefer.
constexpr int kRowAlign = 64;

std::uint32_t scaled_side(std::uint32_t side, double ratio) {
  const double scaled = std::round(static_cast<double>(side) * ratio);
  return static_cast<std::uint32_t>(std::max(1.0, scaled));
}

// Whether the image holds its pixels, and its rows fit the libraries' int strides.
template <class Image>
bool holds_pixels(const Image& image, std::size_t channels) {
  return image.width > 0 && image.height > 0 && image.width <= INT_MAX / channels &&
         image.height <= INT_MAX &&
         image.pixels.size() >= std::size_t{image.width} * image.height * channels;
}

std::string av_error_text(int code) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  av_strerror(code, text.data(), text.size());
  return text.data();
}

// RGBX in (the fourth byte is never read), full-range BT.601 YCbCr 4:2:0 out, as JPEG stores
// it. For a reduction, swscale's bilinear filter is a triangle reaching as many source pixels
// to each side as the scale factor; full chroma input filters the chroma planes from every
// source column instead of from averaged pairs.
[[nodiscard]] std::expected<Scaler, std::string> make_scaler(PixelSize from, PixelSize to) {
  Scaler scaler(sws_alloc_context());
  if (!scaler) return std::unexpected(av_error_text(AVERROR(ENOMEM)));
  const std::pair<const char*, std::int64_t> options[] = {
      {"srcw", from.width},
      {"srch", from.height},
      {"src_format", AV_PIX_FMT_RGB0},
      {"src_range", 1},
      {"dstw", to.width},
      {"dsth", to.height},
      {"dst_format", AV_PIX_FMT_YUV420P},
      {"dst_range", 1},
      {"sws_flags", SWS_BILINEAR | SWS_FULL_CHR_H_INP},
  };
  for (const auto& [name, value] : options) {
    const int status = av_opt_set_int(scaler.get(), name, value, 0);
    if (status < 0) return std::unexpected(av_error_text(status));
  }
  const int status = sws_init_context(scaler.get(), nullptr, nullptr);
  if (status < 0) return std::unexpected(av_error_text(status));
  return scaler;
}

// Chroma planes cover half the picture's width and height, rounded up.
std::uint32_t plane_side(int plane, std::uint32_t side) {
  return plane == 0 ? side : (side + 1) / 2;
}

// The encoder reads each plane row in whole 8-pixel blocks.
std::uint32_t block_padded(std::uint32_t side) {
  return (side + DCTSIZE - 1) / DCTSIZE * DCTSIZE;
}

// Repeats each plane's last column up to the end of its last block, as the encoder itself
// extends the edge of a picture it converts; the encoder reads those columns.
void pad_columns(Yuv420Image& image) {
  for (int plane = 0; plane < 3; ++plane) {
    const std::size_t width = plane_side(plane, image.width);
    const std::size_t padded = block_padded(plane_side(plane, image.width));
    const std::size_t stride = image.strides[plane];
    std::uint8_t* rows = image.planes[plane].data();
    for (std::size_t y = 0; y < plane_side(plane, image.height); ++y)
      std::fill(rows + y * stride + width, rows + y * stride + padded,
                rows[y * stride + width - 1]);
  }
}

bool holds_planes(const Yuv420Image& image) {
  if (image.width == 0 || image.height == 0) return false;
  for (int plane = 0; plane < 3; ++plane) {
    const std::size_t padded = block_padded(plane_side(plane, image.width));
    const std::size_t rows = plane_side(plane, image.height);
    const std::size_t stride = image.strides[plane] < 0 ? 0 : image.strides[plane];
    if (stride < padded || image.planes[plane].size() < stride * (rows - 1) + padded) return false;
  }
  return true;
}

// libjpeg reports a failure by calling error_exit, which must not return: it jumps back to
// compress(). Nothing with a destructor may live in the frames it leaves, so every callback
// that can fail keeps to plain values.
struct ErrorManager {
  jpeg_error_mgr base;  // first: the library's pointer to it is also a pointer to this
  std::jmp_buf jump;
};

[[noreturn]] void jump_out(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings stay off standard error; a compression with valid input raises none.
void stay_quiet(j_common_ptr) {}

// The compressed bytes grow straight into a string, doubling it whenever it is full.
struct StringDestination {
  jpeg_destination_mgr base;  // first, as above
  std::string* out = nullptr;

  // Makes room for at least as many bytes again; false when memory runs out.
  bool grow() noexcept {
    const std::size_t used = out->size();
    try {
      out->resize(std::max({used * 2, out->capacity(), std::size_t{4096}}));
    } catch (const std::exception&) {
      return false;
    }
    base.next_output_byte = reinterpret_cast<JOCTET*>(out->data()) + used;
    base.free_in_buffer = out->size() - used;
    return true;
  }
};

void start_destination(j_compress_ptr info) {
  auto* destination = reinterpret_cast<StringDestination*>(info->dest);
  // All the room the string already holds first, then more as needed.
  destination->out->clear();
  if (!destination->grow()) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
}

boolean grow_destination(j_compress_ptr info) {
  if (!reinterpret_cast<StringDestination*>(info->dest)->grow()) {
    ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
  }
  return TRUE;
}

void end_destination(j_compress_ptr info) {
  auto* destination = reinterpret_cast<StringDestination*>(info->dest);
  destination->out->resize(destination->out->size() - destination->base.free_in_buffer);
}

// Where the encoder's rows come from: the three planes, or packed RGBX rows.
struct JpegSource {
  const Yuv420Image* planes = nullptr;
  const RgbaImage* rgbx = nullptr;
};

// Hands the picture's rows to the library, one row group at a time. A row past the bottom
// of a plane repeats its last row.
void write_rows(jpeg_compress_struct& info, const JpegSource& source) {
  if (source.rgbx) {
    const std::size_t row = std::size_t{source.rgbx->width} * 4;
    while (info.next_scanline < info.image_height) {
      // The library only reads the rows.
      auto* line = const_cast<JSAMPLE*>(source.rgbx->pixels.data() + info.next_scanline * row);
      jpeg_write_scanlines(&info, &line, 1);
    }
    return;
  }
  const Yuv420Image& image = *source.planes;
  constexpr int kGroup = 2 * DCTSIZE;  // luma rows per call; chroma rows are half as many
  JSAMPROW luma[kGroup];
  JSAMPROW cb[DCTSIZE];
  JSAMPROW cr[DCTSIZE];
  JSAMPARRAY planes[3] = {luma, cb, cr};
  const auto point = [&](int plane, JSAMPROW* rows, std::uint32_t first, int count) {
    const std::uint32_t last = plane_side(plane, image.height) - 1;
    // The library only reads the rows.
    auto* base = const_cast<JSAMPLE*>(image.planes[plane].data());
    for (int i = 0; i < count; ++i) {
      rows[i] = base + std::size_t{std::min(first + i, last)} * image.strides[plane];
    }
  };
  while (info.next_scanline < info.image_height) {
    const std::uint32_t y = info.next_scanline;
    point(0, luma, y, kGroup);
    point(1, cb, y / 2, DCTSIZE);
    point(2, cr, y / 2, DCTSIZE);
    jpeg_write_raw_data(&info, planes, kGroup);
  }
}

// Baseline JPEG at the quality, YCbCr 4:2:0, with Huffman tables built for this picture
// (a second pass over its coefficients makes the file about a tenth smaller than the
// standard tables do).
[[nodiscard]] std::expected<void, std::string> compress(const JpegSource& source,
                                                        std::uint32_t width, std::uint32_t height,
                                                        int quality, std::string& out) {
  jpeg_compress_struct info{};
  ErrorManager errors{};
  StringDestination destination{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = jump_out;
  errors.base.output_message = stay_quiet;
  destination.out = &out;
  destination.base.init_destination = start_destination;
  destination.base.empty_output_buffer = grow_destination;
  destination.base.term_destination = end_destination;

  if (setjmp(errors.jump)) {
    std::array<char, JMSG_LENGTH_MAX> text{};
    (*info.err->format_message)(reinterpret_cast<j_common_ptr>(&info), text.data());
    jpeg_destroy_compress(&info);
    return std::unexpected(std::string(text.data()));
  }
  jpeg_create_compress(&info);
  info.dest = &destination.base;
  info.image_width = width;
  info.image_height = height;
  info.input_components = source.rgbx ? 4 : 3;
  info.in_color_space = source.rgbx ? JCS_EXT_RGBX : JCS_YCbCr;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, JCS_YCbCr);
  jpeg_set_quality(&info, quality, TRUE);
  info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  info.raw_data_in = source.rgbx ? FALSE : TRUE;
  info.optimize_coding = TRUE;
  jpeg_start_compress(&info, TRUE);
  write_rows(info, source);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return {};
}

// What a thread keeps from one screenshot to the next: the scaler for the last source and
// target sizes, the planes, the scaler's padded last rows and the JPEG bytes. Fresh memory
// costs a page fault for every page on its first touch, which a busy virtual machine makes
// slow; reused buffers cost none.
struct Workspace {
  Scaler scaler;
  PixelSize from;
  PixelSize to;
  Yuv420Image planes;
  std::vector<std::uint8_t> tail;
  std::string jpeg;
};

Workspace& thread_workspace() {
  thread_local Workspace workspace;
  return workspace;
}

// Scales the image into the workspace's planes (resize_to_yuv420).
[[nodiscard]] std::expected<void, std::string> resize_into(const RgbaImage& image, PixelSize to,
                                                           Workspace& work) {
  if (!holds_pixels(image, 4) || to.width == 0 || to.height == 0) {
    return std::unexpected("the picture has no pixels");
  }
  const PixelSize from{image.width, image.height};
  if (!work.scaler || work.from != from || work.to != to) {
    auto scaler = make_scaler(from, to);
    if (!scaler) return std::unexpected("the picture could not be resized: " + scaler.error());
    work.scaler = std::move(*scaler);
    work.from = from;
    work.to = to;
  }

  Yuv420Image& out = work.planes;
  out.width = to.width;
  out.height = to.height;
  std::array<std::uint8_t*, 4> planes{};
  std::array<int, 4> strides{};
  for (int plane = 0; plane < 3; ++plane) {
    const std::size_t width = plane_side(plane, to.width);
    const std::size_t height = plane_side(plane, to.height);
    out.strides[plane] = static_cast<int>((width + kRowAlign - 1) / kRowAlign * kRowAlign);
    out.planes[plane].resize(std::size_t(out.strides[plane]) * height + kSpill);
    planes[plane] = out.planes[plane].data();
    strides[plane] = out.strides[plane];
  }

  // Within the picture a read past a row's end lands in the next row; the last rows, whose
  // spill would leave the buffer, are scaled from a padded copy. The scaler takes the rows in
  // two slices, top to bottom, and gives the same picture as in one.
  const std::size_t row = std::size_t{image.width} * 4;
  const auto tail_rows =
      static_cast<std::uint32_t>(std::min<std::size_t>(image.height, (kSpill + row - 1) / row));
  const std::uint32_t head_rows = image.height - tail_rows;
  work.tail.resize(tail_rows * row + kSpill);
  std::copy_n(image.pixels.data() + head_rows * row, tail_rows * row, work.tail.data());

  const std::array<int, 4> source_strides{static_cast<int>(row), 0, 0, 0};
  int rows_out = 0;
  const auto scale = [&](const std::uint8_t* rows, std::uint32_t first, std::uint32_t count) {
    const std::array<const std::uint8_t*, 4> source{rows, nullptr, nullptr, nullptr};
    const int done =
        sws_scale(work.scaler.get(), source.data(), source_strides.data(), static_cast<int>(first),
                  static_cast<int>(count), planes.data(), strides.data());
    if (done < 0) return false;
    rows_out += done;
    return true;
  };
  if ((head_rows > 0 && !scale(image.pixels.data(), 0, head_rows)) ||
      !scale(work.tail.data(), head_rows, tail_rows) || rows_out != static_cast<int>(to.height)) {
    // A scaler stopped halfway through a picture is not used again.
    work.scaler.reset();
    return std::unexpected("the picture could not be resized");
  }
  pad_columns(out);
  return {};
}

}  // namespace

PixelSize fit_within(PixelSize size, std::uint32_t box) {
  if (std::max(size.width, size.height) <= box || size.width == 0 || size.height == 0) {
    return size;
  }
  const double ratio =
      std::min(static_cast<double>(box) / size.width, static_cast<double>(box) / size.height);
  return {scaled_side(size.width, ratio), scaled_side(size.height, ratio)};
}

std::expected<Yuv420Image, std::string> resize_to_yuv420(const RgbaImage& image, PixelSize to) {
  Workspace work;
  if (auto done = resize_into(image, to, work); !done) return std::unexpected(done.error());
  return std::move(work.planes);
}

std::expected<std::string, std::string> encode_jpeg(const Yuv420Image& image, int quality) {
  if (!holds_planes(image)) return std::unexpected("the picture has no pixels");
  std::string jpeg;
  if (auto done = compress({.planes = &image}, image.width, image.height, quality, jpeg); !done) {
    return std::unexpected(done.error());
  }
  return jpeg;
}

std::expected<std::string, std::string> encode_jpeg(const RgbaImage& image, int quality) {
  if (!holds_pixels(image, 4)) return std::unexpected("the picture has no pixels");
  std::string jpeg;
  // RGBX reads three colour bytes of each pixel and skips the fourth.
  if (auto done = compress({.rgbx = &image}, image.width, image.height, quality, jpeg); !done) {
    return std::unexpected(done.error());
  }
  return jpeg;
}

Result<EncodedShot> encode_screenshot(const RgbaImage& image) {
  const auto fail = [](const std::string& text) {
    return std::unexpected(ComputerError::message_only("Could not encode the screenshot: " + text));
  };
  Workspace& work = thread_workspace();
  const PixelSize size = fit_within({image.width, image.height});
  std::expected<void, std::string> encoded;
  if (size == PixelSize{image.width, image.height}) {
    if (!holds_pixels(image, 4)) return fail("the picture has no pixels");
    encoded = compress({.rgbx = &image}, image.width, image.height, kJpegQuality, work.jpeg);
  } else {
    // Scaled straight into the encoder's colour planes: the conversion is linear, so filtering
    // the planes gives the picture filtering the RGB channels would, and JPEG needs no second
    // pass over the pixels.
    if (auto resized = resize_into(image, size, work); !resized) return fail(resized.error());
    encoded = compress({.planes = &work.planes}, size.width, size.height, kJpegQuality, work.jpeg);
  }
  if (!encoded) return fail(encoded.error());
  return EncodedShot{util::base64_encode(work.jpeg), size.width, size.height};
}

}  // namespace velto::computer::vision
