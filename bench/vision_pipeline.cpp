// The screenshot picture step on a Retina window frame (2880 x 1800 RGBA): fit within
// 1280 x 1280 with a triangle filter, drop alpha, JPEG quality 70, Base64.
//   vision_pipeline --write-frame PATH   writes the frame as raw RGBA for other encoders
//   vision_pipeline [benchmark flags]    runs the benchmarks
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "computer/vision/image.hpp"

namespace {

using velto::computer::vision::RgbaImage;

// A window-like picture: light background, a title bar, side bar, coloured buttons, lines of
// "text" strokes and a photo-like gradient with noise. Deterministic.
RgbaImage make_frame() {
  constexpr std::uint32_t kW = 2880, kH = 1800;
  RgbaImage image{kW, kH, std::vector<std::uint8_t>(std::size_t{kW} * kH * 4)};
  std::uint32_t seed = 12345;
  const auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>(seed >> 27);  // 0..31
  };
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < kW; ++x) {
      int r = 246, g = 246, b = 248;
      if (y < 104) {
        r = g = b = 226;  // title bar
      } else if (x < 480) {
        r = 236, g = 238, b = 242;  // side bar
        if ((y / 64) % 2 == 0 && x > 40 && x < 420 && (y % 64) > 20 && (y % 64) < 44 &&
            (x / 9) % 3 != 0) {
          r = g = b = 70;  // side bar labels
        }
      } else if (y > 1000 && x > 1400 && x < 2700 && y < 1700) {
        r = static_cast<int>(x * 255 / kW) + noise();  // picture
        g = static_cast<int>(y * 255 / kH) / 2 + noise();
        b = 160 + noise();
      } else if ((y % 48) > 14 && (y % 48) < 34 && x > 560 && x < 2700 && (x / 11) % 4 != 0 &&
                 ((x / 173 + y / 48) % 7) != 0) {
        r = g = b = 30;  // text strokes
      } else if (y > 200 && y < 280 && x > 560 && x < 1100 && (x - 560) % 180 < 160) {
        r = 30, g = 110, b = 230;  // buttons
      }
      std::uint8_t* p = &image.pixels[(std::size_t{y} * kW + x) * 4];
      p[0] = static_cast<std::uint8_t>(r > 255 ? 255 : r);
      p[1] = static_cast<std::uint8_t>(g > 255 ? 255 : g);
      p[2] = static_cast<std::uint8_t>(b > 255 ? 255 : b);
      p[3] = 255;
    }
  }
  return image;
}

const RgbaImage& frame() {
  static const RgbaImage image = make_frame();
  return image;
}

void BM_ScreenshotPipeline(benchmark::State& state) {
  std::size_t base64_bytes = 0;
  for (auto _ : state) {
    auto shot = velto::computer::vision::encode_screenshot(frame());
    if (!shot) state.SkipWithError(shot.error().message.c_str());
    base64_bytes = shot ? shot->base64.size() : 0;
    benchmark::DoNotOptimize(shot);
  }
  state.counters["base64_bytes"] = static_cast<double>(base64_bytes);
}
BENCHMARK(BM_ScreenshotPipeline)->Unit(benchmark::kMillisecond);

void BM_ResizeOnly(benchmark::State& state) {
  const auto size = velto::computer::vision::fit_within({frame().width, frame().height});
  for (auto _ : state) {
    auto small = velto::computer::vision::resize_to_yuv420(frame(), size);
    benchmark::DoNotOptimize(small);
  }
}
BENCHMARK(BM_ResizeOnly)->Unit(benchmark::kMillisecond);

void BM_JpegOnly(benchmark::State& state) {
  const auto small = velto::computer::vision::resize_to_yuv420(frame(), {1280, 800});
  for (auto _ : state) {
    auto jpeg = velto::computer::vision::encode_jpeg(*small, velto::computer::vision::kJpegQuality);
    benchmark::DoNotOptimize(jpeg);
  }
}
BENCHMARK(BM_JpegOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-frame") == 0) {
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(frame().pixels.data()),
              static_cast<std::streamsize>(frame().pixels.size()));
    if (!out) {
      std::fprintf(stderr, "[bench] could not write %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
