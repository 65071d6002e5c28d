/*
 * Puts Qt's modal choosers and message boxes behind the WindowDialogs interface. A call blocks
 * until the user answers, and a cancelled chooser gives an empty string. The information and
 * warning boxes share showBox and differ in their icon.
 */
#include "gui/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace qelvo {

QString QtDialogs::chooseInputFile(QWidget* parent) {
  return QFileDialog::getOpenFileName(parent, QString(), QString(), QStringLiteral("CSV files (*.csv)"));
}

QString QtDialogs::chooseOutputFolder(QWidget* parent) { return QFileDialog::getExistingDirectory(parent); }

QString QtDialogs::chooseHtmlFileToSave(QWidget* parent, const QString& suggested) {
  return QFileDialog::getSaveFileName(parent, QStringLiteral("Save as HTML"), suggested,
                                      QStringLiteral("HTML files (*.html *.htm)"));
}

QString QtDialogs::chooseCsvFileToSave(QWidget* parent, const QString& suggested) {
  const QString workbooks = QStringLiteral("Excel workbooks (*.xlsx)");
  const QString csvFiles = QStringLiteral("CSV files (*.csv)");
  const bool workbook = suggested.endsWith(QStringLiteral(".xlsx"));
  QString chosenType;
  // The first filter listed is the one preselected, so workbooks lead when the suggested name ends
  // in .xlsx; otherwise CSV is the sole type offered.
  QString chosen = QFileDialog::getSaveFileName(parent, QStringLiteral("Save problem list"), suggested,
                                                workbook ? workbooks + QStringLiteral(";;") + csvFiles : csvFiles,
                                                &chosenType);
  // A name typed without its ending takes that of the file type chosen.
  if (!chosen.isEmpty() && !chosen.endsWith(QStringLiteral(".xlsx")) && !chosen.endsWith(QStringLiteral(".csv"))) {
    // With the workbook type, "list" becomes "list.xlsx", otherwise "list.csv". An empty string
    // stays empty, or a cancel would turn into a file name.
    chosen += chosenType == workbooks ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
  }
  return chosen;
}

namespace {

void showBox(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  // Qt would otherwise guess the format from the text; callers must therefore pass markup, with
  // plain text already escaped.
  box.setTextFormat(Qt::RichText);
  box.exec();
}

}  // namespace

void QtDialogs::inform(QWidget* parent, const QString& title, const QString& text) {
  showBox(QMessageBox::Information, parent, title, text);
}

void QtDialogs::warn(QWidget* parent, const QString& title, const QString& text) {
  showBox(QMessageBox::Warning, parent, title, text);
}

}  // namespace qelvo
