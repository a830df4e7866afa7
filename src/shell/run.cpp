#include "shell/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/framework.hpp"
#include "shell/app.hpp"

namespace velto {

void run() {
  const int status = run_app(platform::make_framework());
  // Background tasks are never awaited: end the process without running static destructors
  // that could race them.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::quick_exit(status);
}

}  // namespace velto
