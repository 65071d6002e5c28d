// The help window: fixed place and size, its text, the optional logo, several at once.
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "gui_test_main.h"
#include "window_fixture.h"

using qelvo::test::TestWindow;

namespace {

/// The help text, line by line: leading blanks, then content.
QString expectedHelpText() {
  const std::pair<int, const char*> lines[] = {
      {0, ""},
      {15, "QELVO V1.1 Grouper"},
      {15, ""},
      {15, ""},
      {15, "Version V1.1"},
      {15, "Copyright (C) Example Health Analytics"},
      {0, ""},
      {0, ""},
      {15, "For further information contact:"},
      {18, ""},
      {15, "Grouper maintainers"},
      {15, "Support desk, Classification Section"},
      {15, "Example Health Analytics"},
      {15, "1 Example Street, Exampletown"},
      {15, "Phone:00 0000 0000"},
      {15, "Email:support@example.org"},
  };
  QStringList text;
  // Blanks are kept even where no content follows: {18, ""} gives a line of 18 blanks, {0, ""} an
  // empty one, and the comparison tells them apart.
  for (const auto& [blanks, content] : lines) text << QString(blanks, ' ') + content;
  return text.join('\n');
}

// A help window is a window of its own but still a child object of the main window, so a search of
// direct children finds it. Hidden ones are listed too, which is why the tests check visibility
// separately.
QList<QWidget*> helpWindows(QWidget* master) {
  QList<QWidget*> windows;
  for (QWidget* child : master->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow() && child->windowTitle() == "Help") windows << child;
  }
  return windows;
}

/// Runs the test body with the working directory in a fresh folder, optionally holding a logo.
class WorkingDirectory {
 public:
  // The old directory is saved before the body changes it. The 40 by 30 size of the logo is what
  // the test later expects of the label's pixmap.
  explicit WorkingDirectory(bool withLogo) : previous_(QDir::currentPath()) {
    if (withLogo) {
      QImage logo(40, 30, QImage::Format_RGB32);
      logo.fill(Qt::darkBlue);
      logo.save(folder_.filePath("ruvo.png"), "PNG");
    }
    QDir::setCurrent(folder_.path());
  }
  // Runs before `folder_` is destroyed, so the process has left the temporary folder by the time
  // it is deleted.
  ~WorkingDirectory() { QDir::setCurrent(previous_); }

 private:
  QTemporaryDir folder_;
  QString previous_;
};

}  // namespace

class HelpWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void opened_data() {
    QTest::addColumn<bool>("withLogo");
    QTest::newRow("logo file present") << true;
    QTest::newRow("no logo file") << false;
  }
  void opened() {
    QFETCH(bool, withLogo);
    // Declared before the window, so the folder is current while the window is built and is given
    // up only after the window is gone.
    WorkingDirectory directory(withLogo);
    TestWindow window;
    window.master->show();

    window.entry("About", "Help")->trigger();

    const QList<QWidget*> windows = helpWindows(window.master);
    QCOMPARE(windows.size(), 1);
    QWidget* help = windows[0];
    QVERIFY(help->isVisible());
    QCOMPARE(help->geometry().size(), QSize(550, 270));
    QCOMPARE(help->pos(), QPoint(650, 350));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(help->minimumSize(), QSize(550, 270));
    QCOMPARE(help->maximumSize(), QSize(550, 270));

    auto* grid = qobject_cast<QGridLayout*>(help->layout());
    QVERIFY(grid != nullptr);
    QLayoutItem* textItem = grid->itemAtPosition(1, 2);
    QVERIFY(textItem != nullptr);
    auto* text = qobject_cast<QLabel*>(textItem->widget());
    QVERIFY(text != nullptr);
    QCOMPARE(text->text(), expectedHelpText());
    // Alignment is a set of flags, so only the left bit is tested and a vertical flag may be set
    // beside it.
    QVERIFY(text->alignment() & Qt::AlignLeft);
    // Rich text would collapse the leading blanks that indent the lines.
    QCOMPARE(text->textFormat(), Qt::PlainText);
    QVERIFY(text->isVisible());

    QLayoutItem* logoItem = grid->itemAtPosition(1, 1);
    if (withLogo) {
      QVERIFY(logoItem != nullptr);
      auto* logo = qobject_cast<QLabel*>(logoItem->widget());
      QVERIFY(logo != nullptr);
      QCOMPARE(logo->pixmap().size(), QSize(40, 30));
    } else {
      // Without a logo file the cell must be empty, not filled by a label with no picture.
      QVERIFY(logoItem == nullptr);
    }
    QVERIFY(grid->itemAtPosition(0, 0) == nullptr);
  }

  void severalAtOnceAndClosedWithTheMainWindow() {
    WorkingDirectory directory(false);
    TestWindow window;
    window.master->show();
    window.entry("About", "Help")->trigger();
    window.entry("About", "Help")->trigger();
    window.entry("About", "Help")->trigger();

    QList<QWidget*> windows = helpWindows(window.master);
    QCOMPARE(windows.size(), 3);
    for (QWidget* help : windows) {
      QVERIFY(help->isVisible());
      // Later windows open exactly on top of the first, with no offset.
      QCOMPARE(help->geometry(), windows[0]->geometry());
    }
    // QPointer turns null when its widget is destroyed, so the checks below never touch a dangling
    // pointer.
    QPointer<QWidget> first = windows[0];
    QPointer<QWidget> second = windows[1];
    QPointer<QWidget> third = windows[2];
    QVERIFY(third->close());
    // Closing alone would only hide the window; a null pointer shows it was destroyed. The
    // deletion may wait for the event loop, hence the retry.
    QTRY_VERIFY(third.isNull());
    QVERIFY(first->isVisible());
    QVERIFY(second->isVisible());
    QVERIFY(window.gui->submit_button->isEnabled());
    QCOMPARE(window.gui->submit_txt->text(), QString("submit"));

    // Deleting a parent deletes its children at once, so no retry is needed for the two windows
    // still open.
    delete window.master.data();
    QVERIFY(first.isNull());
    QVERIFY(second.isNull());
  }
};

QELVO_GUI_TEST_MAIN(HelpWindowTest)
#include "help_window_test.moc"
