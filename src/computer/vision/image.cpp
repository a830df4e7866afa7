#include "computer/vision/image.hpp"

#include <stb/stb_image_resize.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>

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

std::uint32_t scaled_side(std::uint32_t side, double ratio) {
  const double scaled = std::round(static_cast<double>(side) * ratio);
  return static_cast<std::uint32_t>(std::max(1.0, scaled));
}

template <class Image>
bool holds_pixels(const Image& image, std::size_t channels) {
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() >= std::size_t{image.width} * image.height * channels;
}

std::expected<std::string, std::string> compress(const std::uint8_t* pixels, std::uint32_t width,
                                                 std::uint32_t height, int format, int quality) {
  const TjHandle handle(tjInitCompress());
  if (!handle) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
  unsigned char* raw = nullptr;
  unsigned long size = 0;
  const int status =
      tjCompress2(handle.get(), pixels, static_cast<int>(width), 0, static_cast<int>(height),
                  format, &raw, &size, TJSAMP_420, quality, 0);
  const TjBuffer buffer(raw);
  if (status != 0) return std::unexpected(std::string(tjGetErrorStr2(handle.get())));
  return std::string(reinterpret_cast<const char*>(buffer.get()), size);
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

RgbImage drop_alpha(const RgbaImage& image) {
  const std::size_t count =
      holds_pixels(image, 4) ? std::size_t{image.width} * image.height : std::size_t{0};
  RgbImage out{image.width, image.height, std::vector<std::uint8_t>(count * 3)};
  const std::uint8_t* in = image.pixels.data();
  std::uint8_t* to = out.pixels.data();
  for (std::size_t i = 0; i < count; ++i, in += 4, to += 3) {
    to[0] = in[0];
    to[1] = in[1];
    to[2] = in[2];
  }
  return out;
}

std::expected<RgbImage, std::string> resize(const RgbImage& image, PixelSize to) {
  if (!holds_pixels(image, 3) || to.width == 0 || to.height == 0) {
    return std::unexpected("the picture has no pixels");
  }
  RgbImage out{to.width, to.height,
               std::vector<std::uint8_t>(std::size_t{to.width} * to.height * 3)};
  // Linear colour space, no alpha channel: each channel is filtered on its own.
  const int ok = stbir_resize_uint8_generic(
      image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height), 0,
      out.pixels.data(), static_cast<int>(to.width), static_cast<int>(to.height), 0, 3,
      STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR,
      nullptr);
  if (!ok) return std::unexpected("the picture could not be resized");
  return out;
}

std::expected<std::string, std::string> encode_jpeg(const RgbImage& image, int quality) {
  if (!holds_pixels(image, 3)) return std::unexpected("the picture has no pixels");
  return compress(image.pixels.data(), image.width, image.height, TJPF_RGB, quality);
}

std::expected<std::string, std::string> encode_jpeg(const RgbaImage& image, int quality) {
  if (!holds_pixels(image, 4)) return std::unexpected("the picture has no pixels");
  // RGBX reads three colour bytes of each pixel and skips the fourth.
  return compress(image.pixels.data(), image.width, image.height, TJPF_RGBX, quality);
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
    // Alpha goes first so that the filter works on three channels instead of four; the
    // channels are independent, so the picture is the same as resizing RGBA and dropping it.
    auto small = resize(drop_alpha(image), size);
    if (!small) return fail(small.error());
    jpeg = encode_jpeg(*small, kJpegQuality);
  }
  if (!jpeg) return fail(jpeg.error());
  return EncodedShot{util::base64_encode(*jpeg), size.width, size.height};
}

}  // namespace velto::computer::vision
