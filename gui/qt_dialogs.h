#pragma once
#include "gui/window_dialogs.h"

namespace qelvo {

/// The real Qt dialogs, with the toolkit's default start folders and button labels, and its
/// default titles except the save chooser's.
class QtDialogs final : public WindowDialogs {
 public:
  QString chooseInputFile(QWidget* parent) override;
  QString chooseOutputFolder(QWidget* parent) override;
  QString chooseHtmlFileToSave(QWidget* parent, const QString& suggested) override;
  QString chooseCsvFileToSave(QWidget* parent, const QString& suggested) override;
  void inform(QWidget* parent, const QString& title, const QString& text) override;
  void warn(QWidget* parent, const QString& title, const QString& text) override;
};

}  // namespace qelvo
