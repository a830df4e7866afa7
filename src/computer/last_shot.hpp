#pragma once
// LastShot: the geometry of the latest screenshot, which turns a pixel of that picture back
// into a position on the screen.
#include <cstdint>
#include <string>

namespace velto::computer {

struct LastShot {
  std::string app;           // the app that owns the captured window
  double x = 0;              // left edge of the window in screen points
  double y = 0;              // top edge of the window in screen points
  double scale = 1;          // screen points per screenshot pixel, both axes
  std::uint32_t width = 0;   // screenshot width in pixels, after down-scaling
  std::uint32_t height = 0;  // screenshot height in pixels, after down-scaling

  bool operator==(const LastShot&) const = default;
};

}  // namespace velto::computer
