#pragma once
#include <QString>

class QWidget;

namespace qelvo {

/// The modal dialogs the main window opens. The window holds them through this interface so
/// that tests can answer them without a modal event loop.
class WindowDialogs {
 public:
  virtual ~WindowDialogs() = default;

  /// The open-file chooser with the "CSV files" (*.csv) filter; empty text when cancelled.
  virtual QString chooseInputFile(QWidget* parent) = 0;
  /// The folder chooser; empty text when cancelled.
  virtual QString chooseOutputFolder(QWidget* parent) = 0;
  /// The save-file chooser for an HTML page, opened on `suggested` (a path); empty text when
  /// cancelled. It asks before an existing file is replaced.
  virtual QString chooseHtmlFileToSave(QWidget* parent, const QString& suggested) = 0;
  /// The same for a problem list: a workbook (.xlsx) first and CSV second when `suggested`
  /// is a workbook, else CSV alone.
  virtual QString chooseCsvFileToSave(QWidget* parent, const QString& suggested) = 0;
  /// A modal information box with one button to close it; returns when it is closed.
  /// `text` is rich text (markedRichText, richTextOf), so that marks show in it.
  virtual void inform(QWidget* parent, const QString& title, const QString& text) = 0;
  /// As inform, with a warning's icon: for something that went wrong.
  virtual void warn(QWidget* parent, const QString& title, const QString& text) = 0;
};

}  // namespace qelvo
