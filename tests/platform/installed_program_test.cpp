#include "platform/installed_program.hpp"

#include <gtest/gtest.h>

namespace platform::installed_program {
namespace {

TEST(InstalledProgram, IsTheFileThisProcessRuns) {
  const auto program = path();
  ASSERT_TRUE(program) << program.error();
  EXPECT_EQ(*program, std::filesystem::canonical(VELTO_BINARY_DIR "/tests/test_platform"));
}

}  // namespace
}  // namespace platform::installed_program
