#pragma once
// Another X client on the test's display: sees which keys are grabbed, which window has the
// keyboard focus and how windows are stacked, and clicks as the user's mouse would (XTest).
#include <string>
#include <vector>

namespace velto::testing_support {

class XProbe {
 public:
  explicit XProbe(const std::string& display);
  ~XProbe();
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;

  bool connected() const { return display_ != nullptr; }
  // Grabs the key with exactly these modifiers on the root window; false when another client
  // holds it. The grab lasts as long as the probe.
  bool grab(const std::string& key, unsigned modifiers);
  // Moves the pointer to the screen point and clicks the left button there.
  void click(int x, int y);
  // The window that has the keyboard focus.
  unsigned long focused_window();
  // Whether top-level window `a` is stacked above `b` (both children of the root window).
  bool stacked_above(unsigned long a, unsigned long b);
  // The windows on the screen that no window manager places (menus, tooltips), bottom-most
  // first.
  struct Area {
    int x = 0, y = 0, width = 0, height = 0;
  };
  std::vector<Area> popups();

 private:
  void* display_ = nullptr;
};

}  // namespace velto::testing_support
