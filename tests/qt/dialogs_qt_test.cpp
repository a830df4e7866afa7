#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <future>

#include "qt/qt_framework.hpp"
#include "qt_env.hpp"
#include "runtime/runtime.hpp"
#include "shell/app.hpp"

namespace velto {
namespace {

// The message box on screen, if any.
QMessageBox* shown_box() {
  for (auto* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  return nullptr;
}

// Presses the button with the label once a message box shows; on the main thread.
void press_when_shown(const QString& label) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, label] {
    auto* box = shown_box();
    if (!box) return;
    for (auto* button : box->buttons())
      if (button->text() == label) button->click();
    timer->deleteLater();
  });
  timer->start(20);
}

TEST(QtDialogs, AWorkerWaitsForTheLabelOfThePressedButton) {
  testing_support::PrivateHome home;
  std::future<std::vector<platform::DialogAnswer>> answers;
  std::vector<platform::MessageDialog> seen;
  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    // The main thread itself may not wait for the user.
    EXPECT_FALSE(app.show_dialog_blocking({"t", "m", platform::DialogKind::Info, {}}));
    answers = std::async(std::launch::async, [app] {
      std::vector<platform::DialogAnswer> got;
      app.run_on_main([] { press_when_shown("Always allow"); });
      got.push_back(app.show_dialog_blocking({"Allow access?",
                                              "Velto AI wants to use Notes.",
                                              platform::DialogKind::Warning,
                                              {"Allow for now", "Always allow", "Deny"}}));
      app.run_on_main([] { press_when_shown("OK"); });
      got.push_back(app.show_dialog_blocking({"Connected", "This computer is paired.", {}, {}}));
      // Nobody answers this one: the program ends while it is open.
      app.run_on_main([app] { QTimer::singleShot(200, [app] { app.exit(0); }); });
      got.push_back(app.show_dialog_blocking({"Waiting", "…", {}, {}}));
      return got;
    });
  };
  EXPECT_EQ(run_app(platform::make_qt_framework(), options), 0);
  const auto got = answers.get();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "Always allow");
  EXPECT_EQ(got[1], "OK");
  ASSERT_FALSE(got[2]);
  EXPECT_EQ(got[2].error(), "receiving on a closed channel");
}

}  // namespace
}  // namespace velto
