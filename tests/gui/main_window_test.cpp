// The main window as built, its choosers and what Submit accepts.
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeView>

#include "episode_file_fixture.h"
#include "gui/window_geometry.h"
#include "gui/window_texts.h"
#include "gui_test_main.h"
#include "window_fixture.h"

using qelvo::test::TestWindow;

namespace {

/// The 60 headings, spelt out per instrument rather than derived from the keys.
QStringList expectedHeadings() {
  // 6 leading fields, 13 + 12 + 12 + 16 items and the final column make 60. Item numbers have two
  // digits, as in Honoscaitem01, and the stems differ in the case of "item", which the comparison
  // respects.
  QStringList headings{"Id", "Setting", "Assessmentonly", "Agegroup", "Phase", "Mhls"};
  auto items = [&headings](const char* stem, int count) {
    for (int i = 1; i <= count; ++i) headings << QString::asprintf("%s%02d", stem, i);
  };
  items("Honoscaitem", 13);
  items("Honositem", 12);
  items("Honos65Item", 12);
  items("Lsp16Item", 16);
  headings << "Qelvo";
  return headings;
}

QStringList entryTexts(const QMenu* menu) {
  QStringList texts;
  // Separators get a marker so that their place in the menu is compared along with the entries.
  for (const QAction* action : menu->actions()) texts << (action->isSeparator() ? "<separator>" : action->text());
  return texts;
}

int previewRows(const qelvo::QelvoGUI* gui) { return gui->tree->model()->rowCount(); }

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one it is named after. Tests that need a window build their own, so no box text, preview or
// queued chooser answer carries over from one to the next.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void atStart() {
    TestWindow window;
    qelvo::QelvoGUI* gui = window.gui;
    QCOMPARE(window.master->windowTitle(), QString("QELVO Grouper Version 1.1"));
    QCOMPARE(window.master->size(), QSize(1100, 800));
    // The expected corner depends on the screen the test runs on, so it is computed here;
    // centreWindow checks the computation itself against fixed numbers.
    QCOMPARE(window.master->pos(), qelvo::centredPosition(window.master->screen()->size()));

    QList<QAction*> menus = window.master->menuBar()->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), QString("Main"));
    QCOMPARE(menus[0]->menu(), gui->filemenu);
    QCOMPARE(menus[1]->text(), QString("About"));
    QCOMPARE(entryTexts(gui->filemenu),
             QStringList({"Select input", "Submit", "Run report", "Check installation", "<separator>", "Exit"}));
    QCOMPARE(entryTexts(menus[1]->menu()), QStringList({"Help"}));
    QVERIFY(!gui->filemenu->isTearOffEnabled());
    QVERIFY(!menus[1]->menu()->isTearOffEnabled());

    // Splitting at LF alone would leave a CR at the end of a line and fail the comparison, so this
    // also shows that the label holds none, although the constant checked next has two.
    QCOMPARE(gui->label->text().split('\n'),
             QStringList({"Instruction: Input file is required in .csv format with the following fields in order: ",
                          "Epino(treated as unique ID), Setting, Assessment Only, Age Group, Phase, Mhls, "
                          "HonoscaItem 1-13, HonosItem 1-12, Honos65Item 1-12, LspItem 1-16",
                          "Once the data is processed, a sample of grouping output will be displayed below for "
                          "your quick review."}));
    QCOMPARE(QString(qelvo::kInstructionText).count('\r'), 2);  // kept as the program's text
    // `family()` gives the name that was asked for, not the font substituted for it, so this holds
    // on a machine without Helvetica.
    QCOMPARE(gui->label->font().family(), QString("Helvetica"));
    QCOMPARE(gui->label->font().pointSize(), 9);
    QVERIFY(gui->label->font().bold());

    QCOMPARE(gui->select_button->text(), QString("Select input file"));
    QCOMPARE(gui->selectoutput_button->text(), QString("Select output file"));
    QCOMPARE(gui->submit_button->text(), QString("Submit"));
    QVERIFY(gui->submit_button->isEnabled());
    QVERIFY(window.entry("Main", "Submit")->isEnabled());
    QCOMPARE(gui->select_txt->text(), QString());
    QCOMPARE(gui->selectoutput_txt->text(), QString());
    QCOMPARE(gui->submit_txt->text(), QString("submit"));
    QCOMPARE(gui->sep->frameShape(), QFrame::HLine);
    QVERIFY(gui->path.isEmpty());
    QVERIFY(gui->outputpath.isEmpty());

    QCOMPARE(gui->progress_var, 0);
    QCOMPARE(gui->progress->value(), 0);
    QCOMPARE(gui->progress->minimum(), 0);
    QCOMPARE(gui->progress->maximum(), 100);
    QCOMPARE(gui->progress->orientation(), Qt::Horizontal);
    QCOMPARE(gui->progress->width(), 50);

    QVERIFY(!gui->tree->rootIsDecorated());
    QCOMPARE(previewRows(gui), 0);
  }

  void gridSpacing() {
    TestWindow window;
    window.master->show();
    // The layout gives widgets their final places when the window is shown; positions read earlier
    // would not be the ones on screen.
    QVERIFY(QTest::qWaitForWindowExposed(window.master));
    const qelvo::QelvoGUI* gui = window.gui;
    const QWidget* central = window.master->centralWidget();
    // Gives the first pixel past the widget, so gaps can be added directly; QRect's own `bottom()`
    // and `right()` are one less.
    auto bottom = [](const QWidget* widget) { return widget->y() + widget->height(); };
    auto right = [](const QWidget* widget) { return widget->x() + widget->width(); };

    // Row 0: the label across the whole width from the top.
    QCOMPARE(gui->label->geometry(), QRect(0, 0, central->width(), gui->label->height()));
    // Rows 1 and 2: buttons 25 from the left and 15 from the rows' edges; boxes 100 from
    // column 1's start and, as 200 characters do not fit, 100 from the right edge.
    QCOMPARE(gui->select_button->pos(), QPoint(25, bottom(gui->label) + 15));
    // The 30 is 15 below the first button plus 15 above the second.
    QCOMPARE(gui->selectoutput_button->pos(), QPoint(25, bottom(gui->select_button) + 30));
    // Worked back from the box's 100 of space on the left. The loop below then shows that all
    // three boxes share that column.
    const int column1 = gui->select_txt->x() - 100;
    for (const QLineEdit* box : {gui->select_txt, gui->selectoutput_txt, gui->submit_txt}) {
      QCOMPARE(box->x(), column1 + 100);
      QCOMPARE(right(box), central->width() - 100);
    }
    // A lower bound, because the column may be wider than its widest button and the 25 on either
    // side of it.
    QVERIFY(column1 >= right(gui->selectoutput_button) + 25);
    // Row 3: Submit with no space above; the bar at the cell's right edge, 80 before
    // column 1, and clear of the button.
    const int row3 = bottom(gui->selectoutput_button) + 15;
    QCOMPARE(gui->submit_button->x(), 25);
    QCOMPARE(right(gui->progress), column1 - 80);
    QVERIFY(gui->progress->x() >= right(gui->submit_button));
    QVERIFY(gui->progress->x() >= 80);
    // The tallest of the three widgets sets the height of the row, and the separator's expected
    // position follows from it.
    const int row3Height = std::max({gui->submit_button->height(), gui->submit_txt->height(), gui->progress->height()});
    // Not an exact position: a button shorter than the row may sit lower than the row's top edge.
    QVERIFY(gui->submit_button->y() >= row3);
    // Row 4: the separator across the full width, 10 below row 3 and 10 above the table.
    QCOMPARE(gui->sep->geometry(), QRect(0, row3 + row3Height + 10, central->width(), gui->sep->height()));
    // Row 5: the table takes all the rest.
    QCOMPARE(gui->tree->geometry(),
             QRect(0, bottom(gui->sep) + 10, central->width(), central->height() - bottom(gui->sep) - 10));
  }

  void headingsAndWidths() {
    TestWindow window;
    const QAbstractItemModel* model = window.gui->tree->model();
    const QHeaderView* header = window.gui->tree->header();
    const QStringList expected = expectedHeadings();
    QCOMPARE(model->columnCount(), 60);
    QCOMPARE(header->count(), 60);
    for (int column = 0; column < 60; ++column) {
      QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), expected[column]);
    }
    const int kCodedWidths[] = {100, 45, 45, 45, 50, 100};
    for (int column = 0; column < 59; ++column) {
      // Columns 6 to 57 are 6 wide and column 58 is 100. The loop ends at 58, so the width of the
      // last column, 59, is not checked.
      const int width = column < 6 ? kCodedWidths[column] : column == 58 ? 100 : 6;
      QCOMPARE(header->sectionSize(column), width);
    }
  }

  void centreWindow_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("corner");
    // Half the difference between screen and window: (1920 - 1100) / 2 = 410 and (1080 - 800) / 2
    // = 140.
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QPoint(410, 140);
    // 265 / 2 = 132.5 becomes 132. The window is 32 taller than the screen, so its top lies 16
    // above the edge.
    QTest::newRow("1365x768: half pixel dropped, overhangs") << QSize(1365, 768) << QPoint(132, -16);
    // (767 - 800) / 2 = -16.5 must give -16; rounding down would give -17. A plain right shift of
    // the negative difference would therefore fail this row.
    QTest::newRow("1024x767: cut toward zero, not down") << QSize(1024, 767) << QPoint(-38, -16);
    QTest::newRow("exactly the window") << QSize(1100, 800) << QPoint(0, 0);
  }
  void centreWindow() {
    QFETCH(QSize, screen);
    QFETCH(QPoint, corner);
    QCOMPARE(qelvo::centredPosition(screen), corner);
  }

  void submitRefused_data() {
    // The paths need not exist, since each row expects the refusal whatever is on disk. They show
    // that the ending is matched by case and must be the last part of the text, and the flag
    // covers both ways to submit.
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("viaMenu");
    QTest::newRow("empty box, button") << QString() << false;
    QTest::newRow("empty box, menu entry") << QString() << true;
    QTest::newRow("capital extension") << QString("/data/episodes.CSV") << false;
    QTest::newRow("csv not at the end") << QString("/data/episodes.csv.txt") << true;
    QTest::newRow("blanks only") << QString("   ") << false;
  }
  void submitRefused() {
    QFETCH(QString, input);
    QFETCH(bool, viaMenu);
    TestWindow window;
    qelvo::QelvoGUI* gui = window.gui;
    // Two rows are put in the preview first, so the count of 2 further down proves that a refusal
    // leaves an earlier preview alone.
    gui->treeRefresh(std::vector<qelvo::PreviewRow>(2));
    gui->select_txt->setText(input);

    if (viaMenu) {
      window.entry("Main", "Submit")->trigger();
    } else {
      gui->submit_button->click();
    }

    QCOMPARE(window.dialogs->messages.size(), std::size_t{1});
    QCOMPARE(window.dialogs->messages[0].title, QString("Warning"));
    QCOMPARE(window.dialogs->messages[0].text, QString("Please select input file first (.csv format)"));
    QCOMPARE(gui->submit_txt->text(), QString("submit"));
    QCOMPARE(previewRows(gui), 2);
    QVERIFY(gui->submit_button->isEnabled());
    QVERIFY(window.entry("Main", "Submit")->isEnabled());
    QCOMPARE(gui->progress_var, 0);
  }

  void submitAcceptsTrimmedPath() {
    QTemporaryDir folder;
    const QString input = folder.filePath("three.csv");
    qelvo::test::writeEpisodeFile(input, qelvo::test::makeEpisodes(3));
    TestWindow window;
    qelvo::QelvoGUI* gui = window.gui;
    window.dialogs->outputFolders << folder.path();
    gui->selectoutput_button->click();
    gui->select_txt->setText("  \t" + input + "\n");
    // Makes sure the box kept the line break; had it been stripped here, the trimming by Submit
    // would go untested.
    QVERIFY(gui->select_txt->text().endsWith('\n'));

    gui->submit_button->click();

    QVERIFY(window.dialogs->messages.empty());
    // Submit stores the trimmed text in `path`, while the box itself may still show the blanks.
    QCOMPARE(gui->path, input);
    QCOMPARE(gui->submit_txt->text(), QString());
    // The click returns while the grouping is still under way, and both ways to submit stay
    // disabled until it ends, so a second run cannot be started from them.
    QVERIFY(!gui->submit_button->isEnabled());
    QVERIFY(!window.entry("Main", "Submit")->isEnabled());
    // Waiting keeps the event loop running, and the button's return marks the end of the run. The
    // preview and the status line are read only after that.
    QTRY_VERIFY_WITH_TIMEOUT(gui->submit_button->isEnabled(), 30000);
    QCOMPARE(previewRows(gui), 3);
    QCOMPARE(gui->submit_txt->text(),
             QDir::toNativeSeparators(folder.filePath("three_grouped.csv")) + " is created after grouping");
  }

  void selectedInput_data() {
    QTest::addColumn<QString>("chosen");
    QTest::newRow("file chosen") << QString("/data/episodes.csv");
    QTest::newRow("chooser cancelled") << QString();
  }
  void selectedInput() {
    QFETCH(QString, chosen);
    TestWindow window;
    qelvo::QelvoGUI* gui = window.gui;
    gui->select_txt->setText("/old/choice.csv");
    gui->submit_txt->setText("earlier status");
    gui->treeRefresh(std::vector<qelvo::PreviewRow>(4));
    window.dialogs->inputFiles << chosen;

    window.entry("Main", "Select input")->trigger();

    // Cancelling gives an empty text, which replaces the old choice just as a chosen file would;
    // the preview is cleared in both cases.
    QCOMPARE(gui->select_txt->text(), chosen);
    QCOMPARE(previewRows(gui), 0);
    QCOMPARE(gui->submit_txt->text(), QString("earlier status"));
    // Choosing a file only fills the box; `path` is set later, by Submit.
    QVERIFY(gui->path.isEmpty());
  }

  void selectedOutputTwiceThenCancelled_data() {
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QString>("lines");
    // One line when the window is built, then one for each use of the chooser; the cancelled one
    // prints an empty line.
    QTest::newRow("debug lines") << true << QString("GUI version\n/first\n/second\n\n");
    QTest::newRow("no debug lines") << false << QString();
  }
  void selectedOutputTwiceThenCancelled() {
    QFETCH(bool, debug);
    QFETCH(QString, lines);
    TestWindow window(debug);
    qelvo::QelvoGUI* gui = window.gui;
    // Taken in order, one for each click; the empty third answer stands for a cancelled chooser
    // and wipes the second choice.
    window.dialogs->outputFolders << "/first" << "/second" << QString();

    gui->selectoutput_button->click();
    gui->selectoutput_button->click();
    QCOMPARE(gui->selectoutput_txt->text(), QString("/second"));
    QCOMPARE(gui->outputpath, QString("/second"));
    gui->selectoutput_button->click();
    QCOMPARE(gui->selectoutput_txt->text(), QString());
    QVERIFY(gui->outputpath.isEmpty());
    QCOMPARE(QString::fromStdString(window.out.str()), lines);
  }

  void typedOutputFolderIsIgnored() {
    QTemporaryDir folder;
    const QString input = folder.filePath("typed.csv");
    qelvo::test::writeEpisodeFile(input, qelvo::test::makeEpisodes(2));
    const QString workingDirectory = QDir::currentPath();
    // With no folder chosen, the output goes to the working directory, so the test moves that into
    // its temporary folder first.
    QVERIFY(QDir::setCurrent(folder.path()));
    TestWindow window;
    window.gui->select_txt->setText(input);
    // This folder is never created, and the box alone must not change where the output goes.
    window.gui->selectoutput_txt->setText(folder.filePath("typed-folder"));

    window.gui->submit_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.gui->submit_button->isEnabled(), 30000);
    // Restored only once the grouping has ended, as a relative output name depends on the
    // directory current when the file is opened.
    QVERIFY(QDir::setCurrent(workingDirectory));

    // The name has no folder in front, which shows that the typed one was not used: typed.csv
    // becomes typed_grouped.csv.
    QCOMPARE(window.gui->submit_txt->text(), QString("typed_grouped.csv is created after grouping"));
    QVERIFY(QFile::exists(folder.filePath("typed_grouped.csv")));
  }

  void exitDestroysTheWindow() {
    TestWindow window;
    window.entry("Main", "Exit")->trigger();
    // A null pointer shows that the window was destroyed, not merely hidden; the retry allows for
    // a deletion left to the event loop.
    QTRY_VERIFY(window.master.isNull());
  }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in this source file
// and not in a header; without it the link would lack the class's meta-object.
QELVO_GUI_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
