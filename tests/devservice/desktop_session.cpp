#include "desktop_session.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

bool TrayDesktop::screenshot(const std::filesystem::path& png) const {
  const auto screen = grab(display(), 0, 0, 0, 0);
  return screen && stbi_write_png(png.c_str(), screen->width, screen->height, 3, screen->rgb.data(),
                                  screen->width * 3) != 0;
}

}  // namespace velto::testing_support
