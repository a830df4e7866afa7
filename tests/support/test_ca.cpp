#include "support/test_ca.hpp"

#include <stdexcept>

#include "local_ca.hpp"

namespace velto::testing_support {

TestCaFiles make_test_ca(const std::filesystem::path& dir) {
  auto files = devservice::make_local_ca(dir, std::chrono::hours(24));
  if (!files) throw std::runtime_error(files.error());
  return {files->ca, files->cert, files->key};
}

}  // namespace velto::testing_support
