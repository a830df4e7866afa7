// platform::windows over the sim world: the on-screen list front to back, a deterministic
// picture of one window drawn from its elements, and the screen-recording grant.
#include "platform/windows.hpp"

#include <algorithm>
#include <cmath>

#include "sim/world.hpp"

namespace platform::windows {
namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

std::uint32_t fnv1a(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

// Mid-range colours, so that borders and fills stay apart.
Rgb colour_of(std::uint32_t hash) {
  return {static_cast<std::uint8_t>(64 + (hash & 0x7f)),
          static_cast<std::uint8_t>(64 + ((hash >> 8) & 0x7f)),
          static_cast<std::uint8_t>(64 + ((hash >> 16) & 0x7f))};
}

class Canvas {
 public:
  Canvas(Image& image, const Bounds& window, double scale)
      : image_(image), window_(window), scale_(scale) {}

  // Fills a rectangle given in screen points, clipped to the picture.
  void fill(double x, double y, double w, double h, Rgb colour) {
    auto px = [&](double v, double origin) {
      return static_cast<std::int64_t>(std::floor((v - origin) * scale_));
    };
    const auto x0 = std::clamp<std::int64_t>(px(x, window_.x), 0, image_.width);
    const auto y0 = std::clamp<std::int64_t>(px(y, window_.y), 0, image_.height);
    const auto x1 = std::clamp<std::int64_t>(px(x + w, window_.x), 0, image_.width);
    const auto y1 = std::clamp<std::int64_t>(px(y + h, window_.y), 0, image_.height);
    for (auto row = y0; row < y1; ++row) {
      auto* p = image_.rgba.data() + (row * image_.width + x0) * 4;
      for (auto col = x0; col < x1; ++col, p += 4) {
        p[0] = colour.r;
        p[1] = colour.g;
        p[2] = colour.b;
        p[3] = 255;
      }
    }
  }

  // A filled box with a one-point dark outline.
  void box(double x, double y, double w, double h, Rgb colour) {
    fill(x, y, w, h, Rgb{32, 32, 32});
    if (w > 2 && h > 2) fill(x + 1, y + 1, w - 2, h - 2, colour);
  }

 private:
  Image& image_;
  const Bounds& window_;
  double scale_;
};

void draw(Canvas& canvas, const sim::Node& node, bool is_root) {
  if (!is_root) {
    auto pos = node.attrs.find("AXPosition");
    auto size = node.attrs.find("AXSize");
    if (pos != node.attrs.end() && size != node.attrs.end()) {
      const auto* p = std::get_if<ax::Point>(&pos->second.data);
      const auto* s = std::get_if<ax::Size>(&size->second.data);
      if (p && s) {
        std::string role;
        if (auto r = node.attrs.find("AXRole"); r != node.attrs.end()) {
          if (const auto* text = std::get_if<std::string>(&r->second.data)) role = *text;
        }
        canvas.box(p->x, p->y, s->width, s->height, colour_of(fnv1a(role)));
      }
    }
  }
  for (const sim::Node* child : node.children) draw(canvas, *child, false);
}

}  // namespace

std::expected<std::vector<WindowInfo>, std::string> copy_window_info() {
  auto l = sim::locked();
  if (l.world.window_list_error) return std::unexpected(*l.world.window_list_error);
  std::vector<WindowInfo> list;
  for (const sim::Window* w : l.scene().window_order) {
    if (!w->on_screen) continue;
    WindowInfo info;
    info.number = w->number;
    info.owner_pid = w->app->pid;
    info.owner_name = w->owner_name;
    info.name = w->title;
    info.bounds = w->bounds;
    info.layer = w->layer;
    info.sharing_state = w->sharing;
    info.on_screen = true;
    info.minimized = w->minimized;
    list.push_back(std::move(info));
  }
  return list;
}

std::expected<Image, std::string> create_image(std::int64_t window_number) {
  auto l = sim::locked();
  if (l.world.capture_error) return std::unexpected(*l.world.capture_error);
  const auto& order = l.scene().window_order;
  auto it = std::find_if(order.begin(), order.end(),
                         [&](const sim::Window* w) { return w->number == window_number; });
  if (it == order.end()) {
    return std::unexpected("no window with number " + std::to_string(window_number));
  }
  const sim::Window& w = **it;
  const double width = std::round(w.bounds.width * w.scale);
  const double height = std::round(w.bounds.height * w.scale);
  if (width < 1 || height < 1) return std::unexpected("the window has no area");
  if (width * height > 256.0 * 1024 * 1024) return std::unexpected("the window is too large");
  Image image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.rgba.resize(std::size_t{image.width} * image.height * 4);
  Canvas canvas(image, w.bounds, w.scale);
  const auto& b = w.bounds;
  const auto background = colour_of(static_cast<std::uint32_t>(w.number) * 2654435761u);
  canvas.fill(b.x, b.y, b.width, b.height,
              Rgb{static_cast<std::uint8_t>(background.r + 64),
                  static_cast<std::uint8_t>(background.g + 64),
                  static_cast<std::uint8_t>(background.b + 64)});
  canvas.fill(b.x, b.y, b.width, std::min(28.0, b.height), background);  // title bar
  draw(canvas, *w.element, true);
  return image;
}

bool preflight_screen_capture_access() {
  auto l = sim::locked();
  return l.scene().screen_recording;
}

bool request_screen_capture_access() {
  auto l = sim::locked();
  if (!l.scene().screen_recording) ++l.world.screen_capture_requests;
  return l.scene().screen_recording;
}

}  // namespace platform::windows
