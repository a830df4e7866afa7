#pragma once
// The text of a message box, shown whole: a read-only, selectable text view takes the place of
// the box's own label, which cannot break a word and cuts a long path or name at the box's edge.
#include <QString>

class QMessageBox;

namespace platform::qt {

// Shows `text` as plain text in the box, wrapped at word boundaries or, for a word too long for
// a line, anywhere, within a width that fits the box's screen; taller than the screen allows, it
// scrolls inside the box. Title, icon, buttons and keys stay the box's own. Main thread only,
// before the box is shown.
void show_whole_text(QMessageBox& box, const QString& text);

}  // namespace platform::qt
