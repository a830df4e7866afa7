#pragma once
// The screenshot picture: fitted within 1280 x 1280 with a triangle filter, alpha dropped,
// JPEG at quality 70, Base64 text. All in memory.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "computer/error.hpp"

namespace velto::computer::vision {

inline constexpr std::uint32_t kMaxSide = 1280;
inline constexpr int kJpegQuality = 70;

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// 8-bit RGBA, rows packed top to bottom (4 bytes per pixel).
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// The size an image of `size` gets: unchanged when its longer side is at most `box`, else
// scaled by min(box / width, box / height), each side rounded half away from zero, at least 1.
PixelSize fit_within(PixelSize size, std::uint32_t box = kMaxSide);

// The picture in the form JPEG stores: full-range YCbCr (BT.601) with the two chroma planes
// at half width and half height (4:2:0, rounded up). As the encoder reads it, each plane row
// runs on to the end of its last 8-pixel block, the last column repeated. Plane rows are
// `strides` bytes apart.
struct Yuv420Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::array<int, 3> strides{};                     // Y, Cb, Cr
  std::array<std::vector<std::uint8_t>, 3> planes;  // Y, Cb, Cr
};

// Resizes with a triangle (bilinear) filter whose reach widens with the reduction, so every
// source pixel counts; reads the colour channels only (alpha dropped, never blended) and gives
// the planes the JPEG encoder takes without converting again.
[[nodiscard]] std::expected<Yuv420Image, std::string> resize_to_yuv420(const RgbaImage& image,
                                                                       PixelSize to);

// JPEG of the planes, or of the colour channels of an RGBA image (alpha ignored).
[[nodiscard]] std::expected<std::string, std::string> encode_jpeg(const Yuv420Image& image,
                                                                  int quality);
[[nodiscard]] std::expected<std::string, std::string> encode_jpeg(const RgbaImage& image,
                                                                  int quality);

struct EncodedShot {
  std::string base64;  // the JPEG in standard Base64
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The whole picture step: fit, RGB, JPEG quality 70, Base64.
// Fails with "Could not encode the screenshot: {}".
[[nodiscard]] Result<EncodedShot> encode_screenshot(const RgbaImage& image);

}  // namespace velto::computer::vision
