/*
 * Wraps the widget in a one-item layout without a parent, which the caller must place in its grid.
 */
#include "gui/padded_cell.h"

#include <QHBoxLayout>

namespace qelvo {

QBoxLayout* paddedCell(QWidget* widget, QMargins space, Qt::Alignment alignment) {
  auto* cell = new QHBoxLayout;
  cell->setContentsMargins(space);
  cell->setSpacing(0);
  cell->addWidget(widget, 0, alignment);
  return cell;
}

}  // namespace qelvo
