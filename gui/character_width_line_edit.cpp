#include "gui/character_width_line_edit.h"

#include <QFontMetrics>

namespace qelvo {

CharacterWidthLineEdit::CharacterWidthLineEdit(int characters, QWidget* parent)
    : QLineEdit(parent), characters_(characters) {}

QSize CharacterWidthLineEdit::sizeHint() const {
  const QSize standard = QLineEdit::sizeHint();
  // The standard hint holds the frame and text margins around 17 'x' characters; keep
  // those and replace the characters.
  const QFontMetrics metrics(font());
  const int margins = standard.width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
  return {margins + characters_ * metrics.horizontalAdvance(QLatin1Char('0')), standard.height()};
}

}  // namespace qelvo
