#include "computer/vision/image.hpp"

#include <turbojpeg.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <utility>

#include "util/base64.hpp"

namespace velto::computer::vision {
namespace {

struct TjDestroy {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDestroy>;

struct TjFree {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};
using TjBuffer = std::unique_ptr<unsigned char, TjFree>;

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

[[nodiscard]] std::expected<std::string, std::string> take_jpeg(const TjHandle& handle, int status,
                                                                unsigned char* raw,
                                                                unsigned long size) {
  const TjBuffer buffer(raw);
  if (status != 0) return std::unexpected(std::string(tjGetErrorStr2(handle.get())));
  return std::string(reinterpret_cast<const char*>(buffer.get()), size);
}

// The encoder reads a 4:2:0 luma plane of even width and height; an odd last column or row is
// repeated into the padding, as the encoder itself does past the edge of an RGB image.
void pad_luma(Yuv420Image& image) {
  const int stride = image.strides[0];
  std::uint8_t* luma = image.planes[0].data();
  const std::size_t width = image.width;
  const std::size_t height = image.height;
  if (width % 2 != 0) {
    for (std::size_t y = 0; y < height; ++y)
      luma[y * stride + width] = luma[y * stride + width - 1];
  }
  if (height % 2 != 0) {
    std::copy_n(luma + (height - 1) * stride, width + width % 2, luma + height * stride);
  }
}

bool holds_planes(const Yuv420Image& image) {
  if (image.width == 0 || image.height == 0 || image.width > INT_MAX || image.height > INT_MAX) {
    return false;
  }
  for (int plane = 0; plane < 3; ++plane) {
    const int width = tjPlaneWidth(plane, static_cast<int>(image.width), TJSAMP_420);
    const int height = tjPlaneHeight(plane, static_cast<int>(image.height), TJSAMP_420);
    if (width < 0 || height < 0 || image.strides[plane] < width ||
        image.planes[plane].size() < std::size_t(image.strides[plane]) * std::size_t(height)) {
      return false;
    }
  }
  return true;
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
  if (!holds_pixels(image, 4) || to.width == 0 || to.height == 0) {
    return std::unexpected("the picture has no pixels");
  }
  auto scaler = make_scaler({image.width, image.height}, to);
  if (!scaler) return std::unexpected("the picture could not be resized: " + scaler.error());

  Yuv420Image out{to.width, to.height, {}, {}};
  std::array<std::uint8_t*, 4> planes{};
  std::array<int, 4> strides{};
  for (int plane = 0; plane < 3; ++plane) {
    const int width = tjPlaneWidth(plane, static_cast<int>(to.width), TJSAMP_420);
    const int height = tjPlaneHeight(plane, static_cast<int>(to.height), TJSAMP_420);
    if (width < 0 || height < 0) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
    out.strides[plane] = (width + kRowAlign - 1) / kRowAlign * kRowAlign;
    out.planes[plane].resize(std::size_t(out.strides[plane]) * std::size_t(height) + kSpill);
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
  std::vector<std::uint8_t> tail(tail_rows * row + kSpill);
  std::copy_n(image.pixels.data() + head_rows * row, tail_rows * row, tail.data());

  const std::array<int, 4> source_strides{static_cast<int>(row), 0, 0, 0};
  int rows_out = 0;
  const auto scale = [&](const std::uint8_t* rows, std::uint32_t first, std::uint32_t count) {
    const std::array<const std::uint8_t*, 4> source{rows, nullptr, nullptr, nullptr};
    const int done =
        sws_scale(scaler->get(), source.data(), source_strides.data(), static_cast<int>(first),
                  static_cast<int>(count), planes.data(), strides.data());
    if (done < 0) return false;
    rows_out += done;
    return true;
  };
  if (head_rows > 0 && !scale(image.pixels.data(), 0, head_rows)) {
    return std::unexpected("the picture could not be resized");
  }
  if (!scale(tail.data(), head_rows, tail_rows) || rows_out != static_cast<int>(to.height)) {
    return std::unexpected("the picture could not be resized");
  }
  pad_luma(out);
  return out;
}

std::expected<std::string, std::string> encode_jpeg(const Yuv420Image& image, int quality) {
  if (!holds_planes(image)) return std::unexpected("the picture has no pixels");
  const TjHandle handle(tjInitCompress());
  if (!handle) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
  const unsigned char* planes[3] = {image.planes[0].data(), image.planes[1].data(),
                                    image.planes[2].data()};
  unsigned char* raw = nullptr;
  unsigned long size = 0;
  const int status = tjCompressFromYUVPlanes(handle.get(), planes, static_cast<int>(image.width),
                                             image.strides.data(), static_cast<int>(image.height),
                                             TJSAMP_420, &raw, &size, quality, 0);
  return take_jpeg(handle, status, raw, size);
}

std::expected<std::string, std::string> encode_jpeg(const RgbaImage& image, int quality) {
  if (!holds_pixels(image, 4)) return std::unexpected("the picture has no pixels");
  const TjHandle handle(tjInitCompress());
  if (!handle) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
  unsigned char* raw = nullptr;
  unsigned long size = 0;
  // RGBX reads three colour bytes of each pixel and skips the fourth.
  const int status =
      tjCompress2(handle.get(), image.pixels.data(), static_cast<int>(image.width), 0,
                  static_cast<int>(image.height), TJPF_RGBX, &raw, &size, TJSAMP_420, quality, 0);
  return take_jpeg(handle, status, raw, size);
}

Result<EncodedShot> encode_screenshot(const RgbaImage& image) {
  const auto fail = [](const std::string& text) {
    return std::unexpected(ComputerError::message_only("Could not encode the screenshot: " + text));
  };
  const PixelSize size = fit_within({image.width, image.height});
  std::expected<std::string, std::string> jpeg;
  if (size == PixelSize{image.width, image.height}) {
    jpeg = encode_jpeg(image, kJpegQuality);
  } else {
    // Scaled straight into the encoder's colour planes: the conversion is linear, so filtering
    // the planes gives the picture filtering the RGB channels would, and JPEG needs no second
    // pass over the pixels.
    auto small = resize_to_yuv420(image, size);
    if (!small) return fail(small.error());
    jpeg = encode_jpeg(*small, kJpegQuality);
  }
  if (!jpeg) return fail(jpeg.error());
  return EncodedShot{util::base64_encode(*jpeg), size.width, size.height};
}

}  // namespace velto::computer::vision
