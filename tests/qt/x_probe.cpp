#include "x_probe.hpp"

#include <X11/Xlib.h>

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

}  // namespace velto::testing_support
