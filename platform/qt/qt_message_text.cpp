#include "qt/qt_message_text.hpp"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <memory>

namespace platform::qt {
namespace {

// The widest the text runs before it wraps, in points, as message boxes keep their text.
constexpr int kMostTextWidth = 500;
// The shares of the screen's free area that the text may take: the rest is for the icon, the
// buttons, the margins and the title bar.
constexpr double kTextShareOfScreenWidth = 0.5;
constexpr double kTextShareOfScreenHeight = 2.0 / 3.0;

// The size the view needs to show the text without scrolling, at most `limit`.
QSize fitted_size(const QTextEdit& view, const QSize& limit) {
  const std::unique_ptr<QTextDocument> layout(view.document()->clone());
  layout->setDefaultFont(view.font());
  QTextOption wrapping = layout->defaultTextOption();
  wrapping.setWrapMode(view.wordWrapMode());
  layout->setDefaultTextOption(wrapping);
  const int frame = 2 * view.frameWidth();
  layout->setTextWidth(-1);  // unwrapped: as wide as its longest line
  const int width =
      std::min(static_cast<int>(std::ceil(layout->size().width())) + frame, limit.width());
  layout->setTextWidth(width - frame);
  const int height =
      std::min(static_cast<int>(std::ceil(layout->size().height())) + frame, limit.height());
  return {width, height};
}

}  // namespace

void show_whole_text(QMessageBox& box, const QString& text) {
  // The label stays with the box, hidden, holding the same text: the box copies it with Ctrl+C
  // and tells it to assistive tools.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (!label || !box.layout()) return;

  auto* view = new QTextEdit(&box);
  view->setObjectName(QStringLiteral("velto_message_text"));
  view->setReadOnly(true);
  view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Out of the Tab order, so the default button keeps the focus and the keys stay the box's.
  view->setFocusPolicy(Qt::ClickFocus);
  view->setFrameShape(QFrame::NoFrame);
  view->viewport()->setAutoFillBackground(false);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setLineWrapMode(QTextEdit::WidgetWidth);
  view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  view->setPlainText(text);

  const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
  const QRect free = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QSize limit(
      std::min(kMostTextWidth, static_cast<int>(free.width() * kTextShareOfScreenWidth)),
      static_cast<int>(free.height() * kTextShareOfScreenHeight));
  view->setFixedSize(fitted_size(*view, limit));

  // The layout hands back the label's old place, which is the caller's to free.
  const std::unique_ptr<QLayoutItem> old_place(box.layout()->replaceWidget(label, view));
  label->hide();
}

}  // namespace platform::qt
