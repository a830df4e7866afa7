#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>

#include "app.hpp"
#include "platform/qt_framework.hpp"
#include "qt_env.hpp"
#include "runtime/runtime.hpp"

namespace velto {
namespace {

// Runs the later launch with the arguments; its exit status.
int launch_again(const std::vector<std::string>& args) {
  std::vector<std::string> text{VELTO_INSTANCE_PEER};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string id = std::string("PEER_IDENTIFIER=") + VELTO_IDENTIFIER;
  std::string runtime = std::string("XDG_RUNTIME_DIR=") + getenv("XDG_RUNTIME_DIR");
  char* envp[] = {id.data(), runtime.data(), nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(QtSingleInstance, ALaterLaunchShowsTheWindowAndHandsOverItsDeepLinks) {
  testing_support::PrivateHome home;
  std::future<int> later;
  bool shown_again = false;
  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    (void)app.window("main")->hide();
    later = std::async(std::launch::async, [app, &shown_again] {
      const int status =
          launch_again({"--flag", "velto://auth/callback?code=c&state=nobody-pending"});
      // The hand-over is heard on the main thread; wait for it to be handled.
      for (int i = 0; i < 200 && !app.window("main")->is_visible(); ++i) usleep(10000);
      shown_again = app.window("main")->is_visible();
      app.exit(0);
      return status;
    });
  };
  testing::internal::CaptureStderr();
  const int status = run_app(platform::make_qt_framework(), options);
  const auto err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(later.get(), 0);
  EXPECT_TRUE(shown_again);
  // The velto URL reached the login handler, which found no sign-in pending.
  EXPECT_NE(err.find("[login] deeplink state gak cocok, diabaikan"), std::string::npos) << err;
}

}  // namespace
}  // namespace velto
