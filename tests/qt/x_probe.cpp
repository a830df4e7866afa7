#include "x_probe.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

namespace velto::testing_support {
namespace {

int last_error = 0;

int record_error(Display*, XErrorEvent* event) {
  last_error = event->error_code;
  return 0;
}

}  // namespace

XProbe::XProbe(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

XProbe::~XProbe() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

bool XProbe::grab(const std::string& key, unsigned modifiers) {
  auto* display = static_cast<Display*>(display_);
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key.c_str()));
  last_error = 0;
  auto* previous = XSetErrorHandler(&record_error);
  XGrabKey(display, code, modifiers, DefaultRootWindow(display), False, GrabModeAsync,
           GrabModeAsync);
  XSync(display, False);
  XSetErrorHandler(previous);
  return last_error == 0;
}

void XProbe::click(int x, int y) {
  auto* display = static_cast<Display*>(display_);
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
}

unsigned long XProbe::focused_window() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(static_cast<Display*>(display_), &focus, &revert);
  return focus;
}

bool XProbe::stacked_above(unsigned long a, unsigned long b) {
  auto* display = static_cast<Display*>(display_);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return false;
  // Bottom-most first.
  Window* const end = children + count;
  Window* const at_a = std::find(children, end, Window{a});
  Window* const at_b = std::find(children, end, Window{b});
  const bool above = at_a != end && at_b != end && at_a > at_b;
  XFree(children);
  return above;
}

std::vector<XProbe::Area> XProbe::popups() {
  auto* display = static_cast<Display*>(display_);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return {};
  std::vector<Area> found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable && attributes.override_redirect)
      found.push_back({attributes.x, attributes.y, attributes.width, attributes.height});
  }
  XFree(children);
  return found;
}

}  // namespace velto::testing_support
