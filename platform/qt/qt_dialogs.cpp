// Native message dialogs as QMessageBoxes modal to the program's window, shown without a nested
// event loop.
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <future>

#include "qt/qt_framework.hpp"
#include "qt/qt_message_text.hpp"
#include "qt/qt_window.hpp"

namespace platform::qt {
namespace {

// Sleeps the calling thread until the process ends: nothing ever sets this promise.
[[noreturn]] void wait_for_the_process_end() {
  std::promise<void> never;
  const auto unset = never.get_future();
  for (;;) unset.wait();
}

}  // namespace

QWidget* QtFramework::dialog_parent() {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(first_window_);
  return it == windows_.end() ? nullptr : it->second->view();
}

void QtFramework::show_dialog(const MessageDialog& dialog, std::function<void(DialogAnswer)> done) {
  auto shown = post([this, dialog, done]() mutable {
    // Modal to the program's window only: that window takes no input while the user decides and
    // keeps the dialog in front of it, but the tray icon and its menu stay free, so the user can
    // still pause or quit. The dialog owns no event loop: the caller is the one that waits.
    auto* box = new QMessageBox(
        dialog.kind == DialogKind::Warning ? QMessageBox::Warning : QMessageBox::Information,
        QString::fromStdString(dialog.title), QString(), QMessageBox::NoButton, dialog_parent());
    show_whole_text(*box, QString::fromStdString(dialog.message));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    std::vector<std::pair<QAbstractButton*, std::string>> buttons;
    if (dialog.buttons.empty()) {
      buttons.emplace_back(box->addButton(QMessageBox::Ok), "OK");
    } else {
      // Kept in the given order; the first is the default, the last answers Escape.
      for (const auto& label : dialog.buttons)
        buttons.emplace_back(box->addButton(QString::fromStdString(label), QMessageBox::ActionRole),
                             label);
    }
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.front().first));
    box->setEscapeButton(buttons.back().first);
    open_dialogs_[box] = std::move(done);
    QObject::connect(box, &QMessageBox::finished, box, [this, box, buttons] {
      auto it = open_dialogs_.find(box);
      if (it == open_dialogs_.end()) return;
      auto answered = std::move(it->second);
      open_dialogs_.erase(it);
      std::string answer = buttons.back().second;
      for (const auto& [button, label] : buttons)
        if (button == box->clickedButton()) answer = label;
      if (answered) answered(std::move(answer));
    });
    // Gone unanswered (with the window it belongs to): its callback is dropped uncalled.
    QObject::connect(box, &QObject::destroyed,
                     [this, key = static_cast<QWidget*>(box)] { open_dialogs_.erase(key); });
    // In front with the keyboard focus.
    box->show();
    box->raise();
    box->activateWindow();
  });
  if (!shown && done) done(std::unexpected(post_error_text()));
}

DialogAnswer QtFramework::show_dialog_blocking(const MessageDialog& dialog) {
  // The main thread must never wait for the user's answer: it is the one that shows the dialog.
  if (on_main_thread()) return std::unexpected("a blocking dialog cannot wait on the main thread");
  auto promise = std::make_shared<std::promise<DialogAnswer>>();
  auto answer = promise->get_future();
  // Only the callback holds the promise: a dialog dropped unanswered breaks it.
  show_dialog(dialog,
              [promise = std::move(promise)](DialogAnswer a) { promise->set_value(std::move(a)); });
  DialogAnswer got = std::unexpected("receiving on a closed channel");
  try {
    got = answer.get();
  } catch (const std::future_error&) {
    // Dropped unanswered: the promise is broken.
  }
  // A dialog dropped, or never shown, because the program ends was never answered: the user quit
  // and refused nothing. The worker waits until the process is gone, so nothing acts on an
  // answer. A dialog dropped while the program runs (its window destroyed) reads as a refusal.
  if (!got && ending()) wait_for_the_process_end();
  return got;
}

}  // namespace platform::qt
