#include "shell/main_window.hpp"

#include <gtest/gtest.h>

#include "shell_fixture.hpp"

namespace velto {
namespace {

using testing_support::ShellTest;

class MainWindowTest : public ShellTest {};

TEST_F(MainWindowTest, OpensTheWebAppUnderItsOwnUserAgent) {
  ASSERT_TRUE(build_main_window(app));
  const auto window = fw->headless_window("main");
  ASSERT_TRUE(window);
  const auto& spec = window->spec();
  EXPECT_EQ(spec.url, origin() + "/agents");
  EXPECT_EQ(spec.title, "Velto AI");
  EXPECT_EQ(spec.width, 1280);
  EXPECT_EQ(spec.height, 820);
  EXPECT_EQ(spec.min_width, 900);
  EXPECT_EQ(spec.min_height, 600);
  EXPECT_EQ(spec.user_agent,
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
            "Gecko) Version/18.0 Safari/605.1.15 VeltoApp/desktop");
  EXPECT_EQ(spec.user_agent.size(), 134u);
  EXPECT_TRUE(window->is_visible());
}

TEST_F(MainWindowTest, TheWebViewAsksTheNavigationFilter) {
  ASSERT_TRUE(build_main_window(app));
  const auto window = fw->headless_window("main");
  EXPECT_TRUE(window->try_navigate(origin() + "/agents/42"));
  EXPECT_FALSE(window->try_navigate(origin() + "/native-auth/start"));
  EXPECT_FALSE(window->try_navigate("not a url"));
  EXPECT_EQ(window->url(), origin() + "/agents/42");
  ASSERT_EQ(fw->opened_urls().size(), 1u);
  EXPECT_TRUE(fw->opened_urls()[0].starts_with(origin() + "/native-auth?client=desktop&"));
}

TEST_F(MainWindowTest, CreationFailureIsReturned) {
  fw->fail_create_window("no display");
  const auto built = build_main_window(app);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "no display");
}

TEST_F(MainWindowTest, ShowMainBringsAHiddenMinimisedWindowBack) {
  show_main(app);  // no window yet: nothing happens
  ASSERT_TRUE(build_main_window(app));
  const auto window = fw->headless_window("main");
  ASSERT_TRUE(window->hide());
  window->minimize();
  show_main(app);
  EXPECT_TRUE(window->is_visible());
  EXPECT_FALSE(window->is_minimized());
  const auto log = window->log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"unminimize", "show", "focus"}));
}

}  // namespace
}  // namespace velto
