#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "computer/approvals.hpp"
#include "qt/qt_framework.hpp"
#include "qt/qt_window.hpp"
#include "qt_env.hpp"
#include "runtime/runtime.hpp"
#include "shell/app.hpp"
#include "x_display.hpp"
#include "x_probe.hpp"

namespace velto {
namespace {

// The message box on screen, if any.
QMessageBox* shown_box() {
  for (auto* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  return nullptr;
}

// Acts on the first message box that shows; on the main thread.
void when_shown(std::function<void(QMessageBox&)> act) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
    auto* box = shown_box();
    if (!box) return;
    timer->deleteLater();
    act(*box);
  });
  timer->start(20);
}

// Presses the button with the label once a message box shows; on the main thread.
void press_when_shown(const QString& label) {
  when_shown([label](QMessageBox& box) {
    for (auto* button : box.buttons())
      if (button->text() == label) button->click();
  });
}

TEST(QtDialogs, AWorkerWaitsForTheLabelOfThePressedButton) {
  using namespace std::chrono_literals;
  testing_support::PrivateHome home;
  std::future<std::vector<platform::DialogAnswer>> answers;
  std::future<platform::DialogAnswer> at_quit;
  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    // The main thread itself may not wait for the user.
    EXPECT_FALSE(app.show_dialog_blocking({"t", "m", platform::DialogKind::Info, {}}));
    answers = std::async(std::launch::async, [app, &at_quit] {
      std::vector<platform::DialogAnswer> got;
      app.run_on_main([] { press_when_shown("Always allow"); });
      got.push_back(app.show_dialog_blocking({"Allow access?",
                                              "Velto AI wants to use Notes.",
                                              platform::DialogKind::Warning,
                                              {"Allow for now", "Always allow", "Deny"}}));
      app.run_on_main([] { press_when_shown("OK"); });
      got.push_back(app.show_dialog_blocking({"Connected", "This computer is paired.", {}, {}}));
      // The window it belongs to is destroyed while the program runs: it goes with it, unanswered.
      app.run_on_main([app] {
        when_shown([app](QMessageBox&) {
          dynamic_cast<platform::qt::QtFramework&>(app.framework()).forget_window("main");
        });
      });
      got.push_back(app.show_dialog_blocking({"Gone", "…", {}, {}}));
      // Nobody answers this one: the user quits while it is open.
      app.run_on_main([app] { when_shown([app](QMessageBox&) { app.exit(0); }); });
      at_quit = runtime::spawn_blocking([app] {
        return app.show_dialog_blocking({"Waiting", "…", {}, {}});
      });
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
  // Quitting is no answer: the worker gets none, not even a refusal, until the process ends.
  ASSERT_TRUE(at_quit.valid());
  EXPECT_EQ(at_quit.wait_for(1s), std::future_status::timeout);
}

// Counts the mouse presses that reach a widget of one window.
class PressCounter : public QObject {
 public:
  PressCounter(QWidget* window, std::atomic<int>& presses)
      : QObject(qApp), window_(window), presses_(presses) {}
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress)
      if (auto* widget = qobject_cast<QWidget*>(target); widget && widget->window() == window_)
        ++presses_;
    return false;
  }

 private:
  QWidget* window_;
  std::atomic<int>& presses_;
};

// Polls until the condition holds or the time is up.
bool eventually(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// On a private X server, with the user's real clicks: while a worker waits for an approval, the
// dialog is in front with the keyboard focus, and the main window takes no input.
TEST(QtDialogs, AWaitingDialogKeepsTheFocusAndTheMainWindowTakesNoInput) {
  testing_support::PrivateHome home;
  testing_support::PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  std::atomic<int> presses_on_main = 0;
  platform::DialogAnswer answer = std::unexpected("not answered");

  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    auto* main_window = dynamic_cast<platform::qt::QtWindow*>(app.window("main").get());
    ASSERT_TRUE(main_window);
    QWidget* view = main_window->view();
    qApp->installEventFilter(new PressCounter(view, presses_on_main));
    runtime::spawn([&, app, view] {
      auto& qt = dynamic_cast<platform::qt::QtFramework&>(app.framework());
      // Runs a job on the main thread and waits for it.
      const auto on_main = [&](const std::function<void()>& job) {
        (void)qt.call_on_main([&]() -> platform::Status {
          job();
          return {};
        });
      };
      testing_support::XProbe user(display.name());
      EXPECT_TRUE(user.connected());
      unsigned long main_id = 0;
      (void)app.window("main")->set_focus();
      EXPECT_TRUE(eventually([&] {
        on_main([&] { main_id = view->windowHandle()->isExposed() ? view->winId() : 0; });
        return main_id != 0 && user.focused_window() == main_id;
      })) << "the main window never had the focus";

      auto asked = std::async(std::launch::async, [app] {
        return app.show_dialog_blocking({"Run a script?",
                                         "Velto AI wants to run a Shortcut.",
                                         platform::DialogKind::Warning,
                                         {"Run", "Always allow", "Deny"}});
      });
      unsigned long box_id = 0;
      QPoint button_at;
      QRect main_rect;
      EXPECT_TRUE(eventually([&] {
        on_main([&] {
          auto* box = shown_box();
          if (!box || !box->windowHandle()->isExposed()) return;
          box_id = box->winId();
          for (auto* button : box->buttons())
            if (button->text() == "Always allow")
              button_at = button->mapToGlobal(button->rect().center());
          main_rect = view->frameGeometry();
        });
        return box_id != 0 && user.focused_window() == box_id;
      })) << "the dialog never took the focus";
      EXPECT_TRUE(user.stacked_above(box_id, main_id));

      // A click on the main window, then one on the dialog's button: the X server hands them to
      // the program in this order, so the first has been handled once the answer is there.
      user.click(main_rect.left() + 5, main_rect.top() + 5);
      user.click(button_at.x(), button_at.y());
      answer = asked.get();
      app.exit(0);
    });
  };
  EXPECT_EQ(run_app(platform::make_qt_framework(), options), 0);
  EXPECT_EQ(answer, "Always allow");
  EXPECT_EQ(presses_on_main, 0) << "the main window took a click while the dialog was open";
}

// What the user sees of an approval dialog.
struct SeenDialog {
  QRect frame;   // the dialog, on the screen
  QRect screen;  // the screen's free area
  QString title;
  QStringList buttons;
  QString text;                // the text the dialog shows
  bool text_inside = false;    // the text's view lies inside the dialog
  bool cut_at_side = true;     // a line runs past the view's right edge
  bool cut_below = true;       // lines below the view cannot be scrolled to
  bool focus_on_text = false;  // the keyboard focus sits in the text
};

SeenDialog seen(QMessageBox& box) {
  SeenDialog got;
  got.frame = box.frameGeometry();
  got.screen = box.screen()->availableGeometry();
  got.title = box.windowTitle();
  for (auto* button : box.buttons()) got.buttons.push_back(button->text());
  // The program's own text view, or Qt's label as a message box has it.
  if (auto* view = box.findChild<QTextEdit*>(); view && view->isVisible()) {
    got.text = view->toPlainText();
    got.text_inside = box.rect().contains(view->geometry());
    got.cut_at_side = view->horizontalScrollBar()->maximum() > 0 ||
                      view->document()->idealWidth() > view->viewport()->width();
    got.cut_below = view->document()->size().height() > view->viewport()->height() &&
                    !view->verticalScrollBar()->isVisible();
    got.focus_on_text = view->hasFocus();
  } else {
    got.text = box.text();
  }
  return got;
}

// Presses the key in the dialog, where the keyboard focus is.
void press_key(QMessageBox& box, Qt::Key key) {
  QWidget* target = box.focusWidget() ? box.focusWidget() : &box;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
}

// On a 1280-point-wide screen, an approval of a long path and one of a very long app name, with
// no space to break a line at: the dialog fits the screen and shows the whole subject; its title,
// buttons and keys are a message box's. A name too long for the screen's height scrolls inside
// the dialog.
TEST(QtDialogs, AnApprovalShowsAWholeLongSubjectWithinTheScreen) {
  testing_support::PrivateHome home;
  testing_support::PrivateDisplay display(1280);
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  std::string path = "/home/user";
  while (path.size() < 300) path += "/Projects-2024_Quarterly.Reports";
  path.resize(300);
  std::string app_name;
  while (app_name.size() < 30000) app_name += "VeryLongApplicationName";
  struct Case {
    std::string subject;
    computer::Grant grant;
    Qt::Key key;  // Return takes the default button, "Allow for now"; Escape is "Deny"
  };
  const std::vector<Case> cases{{"files in " + path, computer::Grant::ReadFiles, Qt::Key_Return},
                                {app_name.substr(0, 2000), computer::Grant::UseApp, Qt::Key_Escape},
                                {app_name, computer::Grant::UseApp, Qt::Key_Escape}};

  std::vector<SeenDialog> dialogs;
  std::vector<bool> approved;
  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    runtime::spawn([&, app] {
      for (const auto& c : cases) {
        app.run_on_main([&dialogs, key = c.key] {
          when_shown([&dialogs, key](QMessageBox& box) {
            dialogs.push_back(seen(box));
            press_key(box, key);
          });
        });
        approved.push_back(computer::approve(app, c.subject, "", c.grant).has_value());
      }
      app.exit(0);
    });
  };
  EXPECT_EQ(run_app(platform::make_qt_framework(), options), 0);

  ASSERT_EQ(dialogs.size(), cases.size());
  EXPECT_EQ(approved, (std::vector<bool>{true, false, false}));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& got = dialogs[i];
    SCOPED_TRACE(cases[i].subject.substr(0, 20));
    EXPECT_EQ(got.screen.width(), 1280);
    EXPECT_TRUE(got.screen.contains(got.frame)) << got.frame.x() << "," << got.frame.y() << " "
                                                << got.frame.width() << "x" << got.frame.height();
    EXPECT_EQ(got.title, "Allow computer use?");
    EXPECT_EQ(got.buttons, (QStringList{"Allow for now", "Always allow", "Deny"}));
    EXPECT_TRUE(got.text.contains(QString::fromStdString(cases[i].subject)));
    EXPECT_TRUE(got.text.startsWith("Velto AI wants to")) << got.text.toStdString();
    EXPECT_TRUE(got.text_inside);
    EXPECT_FALSE(got.cut_at_side);
    EXPECT_FALSE(got.cut_below);
    EXPECT_FALSE(got.focus_on_text);
  }
}

}  // namespace
}  // namespace velto
