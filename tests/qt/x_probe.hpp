#pragma once
// Another X client on the test's display, to see which keys are grabbed.
#include <string>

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

 private:
  void* display_ = nullptr;
};

}  // namespace velto::testing_support
