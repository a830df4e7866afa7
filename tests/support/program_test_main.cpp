// The entry of test programs that run the whole program in their own process. Like the program,
// it ends without running static destructors or exit handlers: tasks the program started (the
// update check, a poll) are never awaited and may still be using their libraries.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  const int status = RUN_ALL_TESTS();
  std::fflush(nullptr);
  std::quick_exit(status);
}
