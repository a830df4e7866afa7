#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>

#include "computer/vision/image.hpp"
#include "support/jpeg_reader.hpp"
#include "util/base64.hpp"

namespace velto::computer::vision {
namespace {

RgbaImage solid(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                std::uint8_t a) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = r;
    image.pixels[i + 1] = g;
    image.pixels[i + 2] = b;
    image.pixels[i + 3] = a;
  }
  return image;
}

using testing_support::DecodedJpeg;

DecodedJpeg decode(const std::string& jpeg) {
  DecodedJpeg out = testing_support::decode_jpeg(jpeg);
  EXPECT_TRUE(out.ok);
  return out;
}

TEST(VisionImage, FitsWithinTheBoxWithRoundedSides) {
  struct Case {
    PixelSize in, out;
  } cases[] = {
      {{2880, 1800}, {1280, 800}}, {{3000, 1000}, {1280, 427}},  {{1280, 2000}, {819, 1280}},
      {{1280, 720}, {1280, 720}},  {{1280, 1280}, {1280, 1280}}, {{1281, 10}, {1280, 10}},
      {{800, 600}, {800, 600}},    {{5000, 1}, {1280, 1}},       {{1, 9000}, {1, 1280}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_within(c.in), c.out) << c.in.width << "x" << c.in.height;
  }
}

TEST(VisionImage, RetinaFrameBecomesBase64JpegOf1280x800) {
  const auto shot = encode_screenshot(solid(2880, 1800, 20, 120, 220, 255));
  ASSERT_TRUE(shot) << shot.error().message;
  EXPECT_EQ(shot->width, 1280u);
  EXPECT_EQ(shot->height, 800u);
  EXPECT_EQ(shot->base64.find_first_of("\r\n-_"), std::string::npos);
  const auto jpeg = util::base64_decode(shot->base64);
  ASSERT_TRUE(jpeg);
  ASSERT_GE(jpeg->size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>((*jpeg)[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>((*jpeg)[1]), 0xD8);
  const DecodedJpeg d = decode(*jpeg);
  EXPECT_EQ(d.width, 1280);
  EXPECT_EQ(d.height, 800);
}

TEST(VisionImage, PictureThatFitsIsNotScaled) {
  const auto shot = encode_screenshot(solid(1280, 720, 0, 0, 0, 255));
  ASSERT_TRUE(shot);
  const DecodedJpeg d = decode(*util::base64_decode(shot->base64));
  EXPECT_EQ(d.width, 1280);
  EXPECT_EQ(d.height, 720);
  EXPECT_EQ(shot->width, 1280u);
  EXPECT_EQ(shot->height, 720u);
}

TEST(VisionImage, AlphaIsDroppedNotBlended) {
  // Fully transparent pixels keep their colour: blending onto black or white would lose it.
  for (const PixelSize size : {PixelSize{300, 200}, PixelSize{2600, 400}}) {
    const auto shot = encode_screenshot(solid(size.width, size.height, 200, 40, 90, 0));
    ASSERT_TRUE(shot);
    const DecodedJpeg d = decode(*util::base64_decode(shot->base64));
    const std::size_t mid = (std::size_t(d.height / 2) * d.width + d.width / 2) * 3;
    EXPECT_NEAR(d.rgb[mid], 200, 4);
    EXPECT_NEAR(d.rgb[mid + 1], 40, 4);
    EXPECT_NEAR(d.rgb[mid + 2], 90, 4);
  }
}

TEST(VisionImage, ResizeFiltersRatherThanPicksPixels) {
  // Alternate black and white columns halved: a filter averages them to grey, picking one
  // pixel of each pair would give pure black or white.
  RgbaImage stripes = solid(64, 8, 0, 0, 0, 255);
  for (std::size_t i = 0; i < stripes.pixels.size(); i += 8) {
    for (int c = 0; c < 3; ++c) stripes.pixels[i + c] = 255;
  }
  const auto half = resize_to_yuv420(stripes, {32, 8});
  ASSERT_TRUE(half) << half.error();
  for (std::uint32_t x = 1; x + 1 < 32; ++x) {
    EXPECT_NEAR(half->planes[0][4 * half->strides[0] + x], 128, 20) << x;
  }
  for (std::uint32_t x = 1; x + 1 < 16; ++x) {
    EXPECT_NEAR(half->planes[1][2 * half->strides[1] + x], 128, 4) << x;
    EXPECT_NEAR(half->planes[2][2 * half->strides[2] + x], 128, 4) << x;
  }
}

TEST(VisionImage, ScaledPictureKeepsPlacesAndColours) {
  // Four coloured quadrants: a misplaced row, swapped plane or wrong colour range would move
  // or change them. Odd and extreme shapes take the edge paths of the scaler and the chroma
  // planes; those too thin to hold quadrants are one colour throughout.
  struct Case {
    PixelSize in, out;
  } cases[] = {
      {{2883, 1801}, {1280, 800}}, {{3000, 1000}, {1280, 427}}, {{1281, 1281}, {1280, 1280}},
      {{3000, 4}, {1280, 2}},      {{4, 3000}, {2, 1280}},      {{5000, 1}, {1280, 1}},
      {{1, 9000}, {1, 1280}},
  };
  const std::uint8_t colours[4][3] = {{200, 40, 90}, {30, 160, 60}, {40, 60, 200}, {230, 220, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in.width << "x" << c.in.height);
    const bool thin = c.out.width < 8 || c.out.height < 8;
    const auto quadrant = [&](std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
      return thin ? 0 : (y * 2 >= h ? 2 : 0) + (x * 2 >= w ? 1 : 0);
    };
    RgbaImage image = solid(c.in.width, c.in.height, 0, 0, 0, 255);
    for (std::uint32_t y = 0; y < c.in.height; ++y) {
      for (std::uint32_t x = 0; x < c.in.width; ++x) {
        std::copy_n(colours[quadrant(x, y, c.in.width, c.in.height)], 3,
                    &image.pixels[(std::size_t{y} * c.in.width + x) * 4]);
      }
    }
    const auto shot = encode_screenshot(image);
    ASSERT_TRUE(shot) << shot.error().message;
    EXPECT_EQ(PixelSize(shot->width, shot->height), c.out);
    const DecodedJpeg d = decode(*util::base64_decode(shot->base64));
    ASSERT_EQ(PixelSize(d.width, d.height), c.out);
    // Every pixel of a thin picture; the middle of each quadrant otherwise.
    for (int y = 0; y < d.height; ++y) {
      for (int x = 0; x < d.width; ++x) {
        if (!thin && !(x % (d.width / 2) == d.width / 4 && y % (d.height / 2) == d.height / 4)) {
          continue;
        }
        const auto& want = colours[quadrant(x, y, c.out.width, c.out.height)];
        const std::size_t at = (std::size_t(y) * d.width + x) * 3;
        for (int ch = 0; ch < 3; ++ch) {
          EXPECT_NEAR(d.rgb[at + ch], want[ch], 6) << "at " << x << "," << y << " ch " << ch;
        }
      }
    }
  }
}

TEST(VisionImage, PictureIsQuality70In420WithHuffmanTablesOfItsOwn) {
  // The standard luminance table scaled for quality 70 (factor 60 %), and the standard DC
  // luminance code lengths that a picture without tables of its own carries.
  constexpr std::array<unsigned, 64> kStandard = {
      16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
      14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
      18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
      49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  std::array<unsigned, 64> quality70{};
  for (std::size_t i = 0; i < 64; ++i) quality70[i] = (kStandard[i] * 60 + 50) / 100;
  constexpr std::array<unsigned, 17> kStandardDcCounts = {0, 0, 1, 5, 1, 1, 1, 1, 1,
                                                          1, 0, 0, 0, 0, 0, 0, 0};
  // A scaled picture (from the planes) and one that fits (from the RGB channels).
  for (const PixelSize size : {PixelSize{2880, 1800}, PixelSize{301, 203}}) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    RgbaImage image = solid(size.width, size.height, 0, 0, 0, 255);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
      const std::size_t pixel = i / 4;
      image.pixels[i] = static_cast<std::uint8_t>(pixel % size.width * 255 / size.width);
      image.pixels[i + 1] = static_cast<std::uint8_t>(pixel / size.width * 255 / size.height);
      image.pixels[i + 2] = static_cast<std::uint8_t>((pixel * 7919) % 61);
    }
    const auto shot = encode_screenshot(image);
    ASSERT_TRUE(shot) << shot.error().message;
    const DecodedJpeg d = decode(*util::base64_decode(shot->base64));
    EXPECT_EQ(PixelSize(d.width, d.height), fit_within(size));
    EXPECT_EQ(d.sampling, (std::array<std::array<int, 2>, 3>{{{2, 2}, {1, 1}, {1, 1}}}));
    EXPECT_EQ(d.luma_quant, quality70);
    EXPECT_NE(d.luma_dc_code_counts, kStandardDcCounts);
  }
}

TEST(VisionImage, ScreenshotsOneAfterAnotherMatchFreshOnes) {
  // A thread keeps its scaler and buffers between screenshots: a change of size in either
  // direction, or back, must give the bytes a thread that never encoded anything gives.
  const auto noisy = [](PixelSize size, std::uint32_t seed) {
    RgbaImage image = solid(size.width, size.height, 0, 0, 0, 255);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      if (i % 4 != 3) image.pixels[i] = static_cast<std::uint8_t>(seed >> 24);
    }
    return image;
  };
  const RgbaImage pictures[] = {noisy({2883, 1801}, 1), noisy({3000, 1000}, 2),
                                noisy({301, 203}, 3), noisy({2883, 1801}, 4)};
  for (const RgbaImage& picture : pictures) {
    SCOPED_TRACE(testing::Message() << picture.width << "x" << picture.height);
    const auto here = encode_screenshot(picture);
    ASSERT_TRUE(here) << here.error().message;
    Result<EncodedShot> fresh = std::unexpected(ComputerError::message_only("not run"));
    std::thread([&] { fresh = encode_screenshot(picture); }).join();
    ASSERT_TRUE(fresh) << fresh.error().message;
    EXPECT_EQ(here->base64, fresh->base64);
    EXPECT_TRUE(decode(*util::base64_decode(here->base64)).ok);
  }
}

TEST(VisionImage, EmptyPictureFailsWithTheEncoderMessage) {
  const auto shot = encode_screenshot(RgbaImage{});
  ASSERT_FALSE(shot);
  EXPECT_TRUE(shot.error().message.starts_with("Could not encode the screenshot: "));
  EXPECT_FALSE(shot.error().code);
}

}  // namespace
}  // namespace velto::computer::vision
