// The real Qt dialogs behind the window's dialog interface, answered while they are modal.
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "gui/qt_dialogs.h"
#include "gui_test_main.h"

namespace {

/// Once the event loop runs, hands the active modal dialog to `answer`.
void whenModal(std::function<void(QWidget*)> answer) {
  // The zero timer fires when an event loop next runs, and here that is the loop the modal dialog
  // starts for itself. So this must be called before the call that opens the dialog, and `answer`
  // must close the dialog, or that call does not return.
  QTimer::singleShot(0, [answer = std::move(answer)] {
    QWidget* dialog = QApplication::activeModalWidget();
    QVERIFY(dialog != nullptr);
    answer(dialog);
  });
}

}  // namespace

// In each test the answer is queued first and the blocking dialog call follows. The answers
// capture locals by reference, which works because the call does not return until the dialog is
// closed, while those locals are still alive.
class QtDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void boxesHaveOneButtonAndTheirIcon_data() {
    QTest::addColumn<bool>("warning");
    QTest::addColumn<QString>("boxTitle");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<int>("icon");
    QTest::newRow("inform") << false << "Warning" << "Please select input file first (.csv format)"
                            << int(QMessageBox::Information);
    QTest::newRow("warn") << true << "Check installation" << "self-test failed: record 1" << int(QMessageBox::Warning);
  }

  void boxesHaveOneButtonAndTheirIcon() {
    QFETCH(bool, warning);
    QFETCH(QString, boxTitle);
    QFETCH(QString, boxText);
    QFETCH(int, icon);
    qelvo::QtDialogs dialogs;
    QString title;
    QString text;
    // The starting values, no icon and -1 buttons, differ from what either row expects, so an
    // answer that never ran cannot pass for a right one.
    QMessageBox::Icon shown = QMessageBox::NoIcon;
    qsizetype buttons = -1;
    whenModal([&](QWidget* widget) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      QVERIFY(box != nullptr);
      title = box->windowTitle();
      text = box->text();
      shown = box->icon();
      buttons = box->buttons().size();
      // Accepting ends the box's modal loop, which lets warn or inform return to the test. The
      // box's properties are copied out before this, and compared after it.
      box->accept();
    });
    if (warning) {
      dialogs.warn(nullptr, boxTitle, boxText);
    } else {
      dialogs.inform(nullptr, boxTitle, boxText);
    }
    QCOMPARE(title, boxTitle);
    QCOMPARE(text, boxText);
    QCOMPARE(int(shown), icon);
    QCOMPARE(buttons, qsizetype{1});
  }

  void inputFileChooserOffersCsvFiles() {
    QTemporaryDir folder;
    const QString file = folder.filePath("episodes.csv");
    // Creates an empty file, because a chooser set to existing files does not accept a name that
    // is missing from the disk.
    QFile(file).open(QIODevice::WriteOnly);
    qelvo::QtDialogs dialogs;
    QStringList filters;
    whenModal([&](QWidget* widget) {
      auto* chooser = qobject_cast<QFileDialog*>(widget);
      QVERIFY(chooser != nullptr);
      filters = chooser->nameFilters();
      chooser->setDirectory(folder.path());
      chooser->selectFile(file);
      // QFileDialog declares accept as protected while QDialog has it public, so the cast is what
      // lets the call compile. The function is virtual, so the file dialog's own version still
      // runs.
      static_cast<QDialog*>(chooser)->accept();
    });
    QCOMPARE(dialogs.chooseInputFile(nullptr), file);
    QCOMPARE(filters, QStringList({"CSV files (*.csv)"}));
  }

  void htmlSaveChooserStartsOnTheSuggestedFile() {
    QTemporaryDir folder;
    const QString suggested = folder.filePath("episodes_report.html");
    const QString chosen = folder.filePath("kept.html");
    qelvo::QtDialogs dialogs;
    QString title;
    QStringList filters;
    QStringList selectedAtStart;
    bool saves = false;
    bool confirmsReplacing = false;
    whenModal([&](QWidget* widget) {
      auto* chooser = qobject_cast<QFileDialog*>(widget);
      QVERIFY(chooser != nullptr);
      title = chooser->windowTitle();
      filters = chooser->nameFilters();
      // Must be read before selectFile below replaces the selection, or the suggested file could
      // no longer be checked.
      selectedAtStart = chooser->selectedFiles();
      saves = chooser->acceptMode() == QFileDialog::AcceptSave;
      confirmsReplacing = !chooser->testOption(QFileDialog::DontConfirmOverwrite);
      // "kept.html" does not exist, so accepting it raises no question about replacing a file,
      // which would be a second modal dialog waiting for an answer.
      chooser->selectFile(chosen);
      static_cast<QDialog*>(chooser)->accept();
    });
    QCOMPARE(dialogs.chooseHtmlFileToSave(nullptr, suggested), chosen);
    QCOMPARE(title, QString("Save as HTML"));
    QCOMPARE(filters, QStringList({"HTML files (*.html *.htm)"}));
    QCOMPARE(selectedAtStart, QStringList({suggested}));
    QVERIFY(saves);
    QVERIFY(confirmsReplacing);
  }

  void cancelledChoosersGiveEmptyText() {
    qelvo::QtDialogs dialogs;
    whenModal([](QWidget* widget) { qobject_cast<QDialog*>(widget)->reject(); });
    QCOMPARE(dialogs.chooseInputFile(nullptr), QString());
    bool folderMode = false;
    whenModal([&](QWidget* widget) {
      auto* chooser = qobject_cast<QFileDialog*>(widget);
      QVERIFY(chooser != nullptr);
      folderMode = chooser->fileMode() == QFileDialog::Directory;
      chooser->reject();
    });
    QCOMPARE(dialogs.chooseOutputFolder(nullptr), QString());
    QVERIFY(folderMode);
    // The timer fires once, so each of the three choosers needs its own queued answer.
    whenModal([](QWidget* widget) { qobject_cast<QDialog*>(widget)->reject(); });
    QCOMPARE(dialogs.chooseHtmlFileToSave(nullptr, "report.html"), QString());
  }
};

QELVO_GUI_TEST_MAIN(QtDialogsTest)
#include "qt_dialogs_test.moc"
