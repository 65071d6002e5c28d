#pragma once
#include "gui/window_dialogs.h"

namespace qelvo {

/// The real Qt dialogs, with the toolkit's default titles, start folders and button labels.
class QtDialogs final : public WindowDialogs {
 public:
  QString chooseInputFile(QWidget* parent) override;
  QString chooseOutputFolder(QWidget* parent) override;
  void inform(QWidget* parent, const QString& title, const QString& text) override;
};

}  // namespace qelvo
