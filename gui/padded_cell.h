#pragma once
#include <QMargins>
#include <Qt>

class QBoxLayout;
class QWidget;

namespace qelvo {

/// A layout that keeps `space` empty around `widget` inside its grid cell, the widget placed
/// by `alignment` (no alignment: stretched over what is left). QGridLayout has no per-cell
/// padding; a layout (rather than a wrapper widget) adds it without catching mouse events,
/// so two padded widgets can share one cell.
QBoxLayout* paddedCell(QWidget* widget, QMargins space, Qt::Alignment alignment = {});

}  // namespace qelvo
