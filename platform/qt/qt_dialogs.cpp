// Native message dialogs as application-modal QMessageBoxes, shown without a nested event loop.
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include "qt/qt_framework.hpp"

namespace platform::qt {

void QtFramework::show_dialog(const MessageDialog& dialog, std::function<void(DialogAnswer)> done) {
  auto shown = post([this, dialog, done]() mutable {
    auto* box = new QMessageBox(
        dialog.kind == DialogKind::Warning ? QMessageBox::Warning : QMessageBox::Information,
        QString::fromStdString(dialog.title), QString::fromStdString(dialog.message));
    box->setAttribute(Qt::WA_DeleteOnClose);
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
    // Application-modal: no window of the program takes input while the user decides, and
    // the dialog comes to the front with the keyboard focus.
    box->setWindowModality(Qt::ApplicationModal);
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
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::unexpected("receiving on a closed channel");
  }
}

}  // namespace platform::qt
