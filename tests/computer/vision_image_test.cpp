#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <memory>

#include "computer/vision/image.hpp"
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

struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

Decoded decode(const std::string& jpeg) {
  std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
  Decoded out;
  int subsamp = 0, colorspace = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
  EXPECT_EQ(tjDecompressHeader3(tj.get(), bytes, jpeg.size(), &out.width, &out.height, &subsamp,
                                &colorspace),
            0);
  out.rgb.resize(std::size_t(out.width) * out.height * 3);
  EXPECT_EQ(tjDecompress2(tj.get(), bytes, jpeg.size(), out.rgb.data(), out.width, 0, out.height,
                          TJPF_RGB, 0),
            0);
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
  const Decoded d = decode(*jpeg);
  EXPECT_EQ(d.width, 1280);
  EXPECT_EQ(d.height, 800);
}

TEST(VisionImage, PictureThatFitsIsNotScaled) {
  const auto shot = encode_screenshot(solid(1280, 720, 0, 0, 0, 255));
  ASSERT_TRUE(shot);
  const Decoded d = decode(*util::base64_decode(shot->base64));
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
    const Decoded d = decode(*util::base64_decode(shot->base64));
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
  const auto half = resize(drop_alpha(stripes), {32, 8});
  ASSERT_TRUE(half);
  for (std::uint32_t x = 1; x + 1 < 32; ++x) {
    EXPECT_NEAR(half->pixels[(4 * 32 + x) * 3], 128, 20) << x;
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
