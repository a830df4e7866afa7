#include <gtest/gtest.h>

#include "headless/headless_framework.hpp"
#include "runtime/app_handle.hpp"

namespace velto {
namespace {

TEST(AppHandleWeak, ReachesTheApplicationOnlyWhileAHandleLives) {
  std::optional<AppHandle> app(std::make_shared<platform::headless::HeadlessFramework>());
  app->manage(std::make_shared<int>(7));
  const auto weak = app->weak();
  const auto again = weak.lock();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->state<int>(), 7);
  app.reset();
  EXPECT_TRUE(weak.lock());  // `again` still holds it
}

TEST(AppHandleWeak, IsEmptyOnceEveryHandleIsGone) {
  std::optional<AppHandle> app(std::make_shared<platform::headless::HeadlessFramework>());
  const auto weak = app->weak();
  app.reset();
  EXPECT_FALSE(weak.lock());
}

}  // namespace
}  // namespace velto
