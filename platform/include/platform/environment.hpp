#pragma once
// The environment this program's children get: the user's own. The program and the libraries it
// runs add settings of their own to the process's environment once it runs (the web engine's
// flags, force_s3tc_enable for the graphics driver), which are no app's business: while the
// program runs, its children get the environment as it was at its start.
#include <string>
#include <vector>

namespace platform::environment {

// Keeps this process's environment as it is when made; while it lives, children get the kept
// one. One at a time.
class KeptForChildren {
 public:
  KeptForChildren();
  ~KeptForChildren();
  KeptForChildren(const KeptForChildren&) = delete;
  KeptForChildren& operator=(const KeptForChildren&) = delete;
};

// A child's environment as NAME=value texts: the kept one while there is one, else this
// process's as it is now.
std::vector<std::string> for_children();

}  // namespace platform::environment
