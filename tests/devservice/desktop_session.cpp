#include "desktop_session.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace velto::testing_support {

namespace {

struct Screen {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // rows from the top, 3 bytes a point
};

// A part of the root window's picture (a 24-bit TrueColor screen, as Xvfb's).
std::optional<Screen> grab(const std::string& display, int x, int y, int width, int height) {
  const std::unique_ptr<Display, decltype(&XCloseDisplay)> connection(XOpenDisplay(display.c_str()),
                                                                      XCloseDisplay);
  if (!connection) return std::nullopt;
  const Window root = DefaultRootWindow(connection.get());
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(connection.get(), root, &attributes)) return std::nullopt;
  if (width <= 0) width = attributes.width;
  if (height <= 0) height = attributes.height;
  // XDestroyImage is a macro.
  const auto destroy = [](XImage* image) { XDestroyImage(image); };
  const std::unique_ptr<XImage, decltype(destroy)> image(
      XGetImage(connection.get(), root, x, y, width, height, AllPlanes, ZPixmap), destroy);
  if (!image) return std::nullopt;
  Screen screen{width, height, {}};
  screen.rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image.get(), column, row);
      screen.rgb.push_back(static_cast<unsigned char>((pixel & image->red_mask) >> 16));
      screen.rgb.push_back(static_cast<unsigned char>((pixel & image->green_mask) >> 8));
      screen.rgb.push_back(static_cast<unsigned char>(pixel & image->blue_mask));
    }
  }
  return screen;
}

}  // namespace

std::optional<TrayDesktop::Rgb> TrayDesktop::pixel(int x, int y) const {
  const auto screen = grab(display(), x, y, 1, 1);
  if (!screen) return std::nullopt;
  return Rgb{screen->rgb[0], screen->rgb[1], screen->rgb[2]};
}

std::optional<Box> TrayDesktop::find_box(const Box& area, const Colour& colour,
                                         int min_width) const {
  const auto screen =
      grab(display(), area.left, area.top, area.right - area.left, area.bottom - area.top);
  if (!screen) return std::nullopt;
  const auto at = [&](int x, int y) {
    const auto* p = &screen->rgb[(static_cast<std::size_t>(y) * screen->width + x) * 3];
    return colour(Rgb{p[0], p[1], p[2]});
  };
  for (int y = 0; y < screen->height; ++y) {
    for (int x = 0; x < screen->width;) {
      int end = x;
      while (end < screen->width && at(end, y)) ++end;
      if (end - x < min_width) {
        x = end + 1;
        continue;
      }
      // Down the column a little right of the start, clear of a rounded corner.
      const int column = x + std::min(4, (end - x) / 2);
      int bottom = y;
      while (bottom < screen->height && at(column, bottom)) ++bottom;
      return Box{area.left + x, area.top + y, area.left + end, area.top + bottom};
    }
  }
  return std::nullopt;
}

std::optional<Box> TrayDesktop::bounds(const Box& area, const Colour& colour,
                                       int min_points) const {
  const auto screen =
      grab(display(), area.left, area.top, area.right - area.left, area.bottom - area.top);
  if (!screen) return std::nullopt;
  Box box{area.right, area.bottom, area.left, area.top};
  int points = 0;
  for (int y = 0; y < screen->height; ++y) {
    for (int x = 0; x < screen->width; ++x) {
      const auto* p = &screen->rgb[(static_cast<std::size_t>(y) * screen->width + x) * 3];
      if (!colour(Rgb{p[0], p[1], p[2]})) continue;
      ++points;
      box = Box{std::min(box.left, area.left + x), std::min(box.top, area.top + y),
                std::max(box.right, area.left + x + 1), std::max(box.bottom, area.top + y + 1)};
    }
  }
  return points >= min_points ? std::optional(box) : std::nullopt;
}

std::vector<TrayDesktop::Rgb> TrayDesktop::row(int y, int left, int right) const {
  const auto screen = grab(display(), left, y, right - left, 1);
  std::vector<Rgb> points;
  if (!screen) return points;
  for (std::size_t i = 0; i + 2 < screen->rgb.size(); i += 3)
    points.push_back(Rgb{screen->rgb[i], screen->rgb[i + 1], screen->rgb[i + 2]});
  return points;
}

bool TrayDesktop::screenshot(const std::filesystem::path& png) const {
  const auto screen = grab(display(), 0, 0, 0, 0);
  return screen && stbi_write_png(png.c_str(), screen->width, screen->height, 3, screen->rgb.data(),
                                  screen->width * 3) != 0;
}

}  // namespace velto::testing_support
