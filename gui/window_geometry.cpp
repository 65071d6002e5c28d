#include "gui/window_geometry.h"

namespace qelvo {

QPoint centredPosition(QSize screen) {
  // Integer division in C++ truncates toward zero, which is the rounding wanted here:
  // (768 - 800) / 2 is -16, and (767 - 800) / 2 is -16 too, not -17.
  return {(screen.width() - kMainWindowSize.width()) / 2, (screen.height() - kMainWindowSize.height()) / 2};
}

}  // namespace qelvo
