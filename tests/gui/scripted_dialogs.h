#pragma once
// Dialogs that answer from a script instead of asking a user, and remember what was shown.
#include <QString>
#include <QStringList>
#include <QTextDocumentFragment>
#include <functional>
#include <utility>
#include <vector>

#include "gui/window_dialogs.h"

namespace qelvo::test {

class ScriptedDialogs final : public WindowDialogs {
 public:
  struct Message {
    QString title;
    /// The text as a reader sees it (marks as their names), and the rich text given.
    QString text;
    QString richText;
    /// Shown in a warning box rather than an information box.
    bool warning;
  };

  /// The answers of the next choosers, in order; an empty answer is a cancelled chooser.
  QStringList inputFiles;
  QStringList outputFolders;
  QStringList htmlFilesToSave;
  /// The path each save chooser was opened on.
  QStringList suggestedHtmlFiles;
  QStringList csvFilesToSave;
  QStringList suggestedCsvFiles;
  /// Every information and warning box shown.
  std::vector<Message> messages;

  QString chooseInputFile(QWidget*) override { return inputFiles.isEmpty() ? QString() : inputFiles.takeFirst(); }
  QString chooseOutputFolder(QWidget*) override {
    return outputFolders.isEmpty() ? QString() : outputFolders.takeFirst();
  }
  QString chooseHtmlFileToSave(QWidget*, const QString& suggested) override {
    suggestedHtmlFiles << suggested;
    return htmlFilesToSave.isEmpty() ? QString() : htmlFilesToSave.takeFirst();
  }
  QString chooseCsvFileToSave(QWidget*, const QString& suggested) override {
    suggestedCsvFiles << suggested;
    return csvFilesToSave.isEmpty() ? QString() : csvFilesToSave.takeFirst();
  }
  /// Called as each box is shown, while it would be open.
  std::function<void()> onInform;

  void inform(QWidget*, const QString& title, const QString& text) override { show(title, text, false); }
  void warn(QWidget*, const QString& title, const QString& text) override { show(title, text, true); }

 private:
  void show(const QString& title, const QString& text, bool warning) {
    QString plain = QTextDocumentFragment::fromHtml(text).toPlainText();
    plain.replace(QChar(QChar::Nbsp), QLatin1Char(' '));
    messages.push_back({title, plain, text, warning});
    if (onInform) onInform();
  }
};

}  // namespace qelvo::test
