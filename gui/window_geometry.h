#pragma once
#include <QPoint>
#include <QSize>

namespace qelvo {

/// The main window's size in pixels.
inline constexpr QSize kMainWindowSize{1100, 800};

/// The top-left corner that centres the main window on a screen of the given size. Each
/// offset is cut toward zero, so a screen smaller than the window gives a negative offset.
QPoint centredPosition(QSize screen);

}  // namespace qelvo
