// A double-click on a preview row: the road of that record, as qelvo-group --explain prints
// it, or a message when the file is no longer the one grouped.
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeView>

#include "episode_file/episode_reader.h"
#include "episode_file_fixture.h"
#include "gui_test_main.h"
#include "report/record_explanation.h"
#include "window_fixture.h"

using qelvo::test::EpisodeFields;
using qelvo::test::TestWindow;

namespace {

/// Twelve records; the third holds a line break in its id, so that from the fourth on a
/// record starts one line below its number.
std::vector<EpisodeFields> fixtureEpisodes() {
  std::vector<EpisodeFields> episodes = qelvo::test::makeEpisodes(12);
  episodes[2][qelvo::field::id] = "ep\n2";
  return episodes;
}

QList<QWidget*> roadWindows(QWidget* master) {
  // The lookup goes by object name among the direct children of the main window, so a road window
  // with another name or parent would not be counted.
  return master->findChildren<QWidget*>("roadWindow", Qt::FindDirectChildrenOnly);
}

/// Double-clicks preview row `row` as a user does: the view takes a double-click only after
/// a click on the same row, as a user's starts with one.
void doubleClickRow(qelvo::QelvoGUI* gui, int row) {
  // visualRect gives viewport coordinates, so the clicks below go to the viewport and not to the
  // tree itself.
  const QPoint at = gui->tree->visualRect(gui->tree->model()->index(row, 0)).center();
  QTest::mouseClick(gui->tree->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(gui->tree->viewport(), Qt::LeftButton, {}, at);
}

/// What qelvo-group --explain LINE prints for `input`.
std::string explainedAtLine(const QString& input, std::uint64_t line) {
  const std::string path = input.toStdString();
  // Reads the file afresh, so the expected text owes nothing to what the window holds. Failures
  // come back as text and then show up in the caller's comparison.
  const qelvo::Result<qelvo::EpisodeFile> read = qelvo::readEpisodeFile(path);
  if (!read) return "unreadable: " + read.error().message();
  const qelvo::Result<qelvo::RecordAtLine> at = qelvo::findRecordAtLine(read->records, path, line);
  if (!at || !at->record) return "no record on line " + std::to_string(line);
  return qelvo::formatExplanation(qelvo::explainRecord(read->codes, at.value()));
}

/// A main window, shown, that has grouped the fixture.
struct GroupedWindow {
  GroupedWindow() {
    qelvo::test::writeEpisodeFile(input, fixtureEpisodes());
    window.master->show();
    // Grouping starts once the window is exposed; if that wait fails, the && skips it and
    // `grouped` stays false. The constructor just records the outcome, and each test must check it
    // before using the window.
    grouped = QTest::qWaitForWindowExposed(window.master) && window.group(input, folder.path());
    window.dialogs->messages.clear();  // the file's warnings
  }
  // The order of these members matters. `input` is built from `folder`, so the folder must come
  // first; and as members are destroyed in reverse, the window goes before the folder is removed
  // from disk.
  QTemporaryDir folder;
  QString input = folder.filePath("episodes.csv");
  TestWindow window;
  bool grouped = false;
};

}  // namespace

class RecordRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void doubleClickShowsTheRecordsRoad_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("line");  // where the record starts
    QTest::addColumn<QString>("title");
    QTest::newRow("first record") << 0 << 1 << "Road of record 1: id 1000, line 1";
    // Rows count from 0 and records from 1, so row 2 is record 3. The line break in its id appears
    // as a space in the title.
    QTest::newRow("\"999Z\", its id across two lines") << 2 << 3 << "Road of record 3: id ep 2, line 3";
    QTest::newRow("\"999Z\", after a record of two lines") << 4 << 6 << "Road of record 5: id 1004, line 6";
    QTest::newRow("quoted id with a comma") << 5 << 7 << "Road of record 6: id ep,5, line 7";
  }
  void doubleClickShowsTheRecordsRoad() {
    QFETCH(int, row);
    QFETCH(int, line);
    QFETCH(QString, title);
    GroupedWindow grouped;
    QVERIFY(grouped.grouped);
    qelvo::QelvoGUI* gui = grouped.window.gui;
    // Column 59 is the last of the preview's 60 and holds the class code the record was given.
    const QString shownCode = gui->tree->model()->data(gui->tree->model()->index(row, 59)).toString();
    if (row == 2 || row == 4) QCOMPARE(shownCode, QString("999Z"));

    doubleClickRow(gui, row);
    const QList<QWidget*> roads = roadWindows(grouped.window.master);
    QCOMPARE(roads.size(), 1);
    QWidget* road = roads[0];
    QVERIFY(road->isWindow());
    QVERIFY(road->isVisible());
    QCOMPARE(road->windowTitle(), title);
    auto* text = road->findChild<QPlainTextEdit*>();
    QVERIFY(text != nullptr);
    QVERIFY(text->isReadOnly());
    QVERIFY2(QFontInfo(text->font()).fixedPitch(), qPrintable("a font of fixed width, not " + QFontInfo(text->font()).family()));
    const QString shown = text->toPlainText();
    // The window starts from a row and the expected text from a line number, so they agree only if
    // both lead to the same record.
    QCOMPARE(shown, QString::fromStdString(explainedAtLine(grouped.input, static_cast<std::uint64_t>(line))));
    // The explanation ends with the class code on a line of its own; trimming first keeps a
    // closing line break from making the last piece empty.
    QCOMPARE(shown.trimmed().split('\n').last(), shownCode);
    // The fixture cleared the warnings from grouping, so a message found here would come from the
    // double-click.
    QVERIFY(grouped.window.dialogs->messages.empty());
  }

  void fileNoLongerAsGrouped_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("says");
    QTest::newRow("deleted") << "delete" << "the file does not exist";
    QTest::newRow("the record changed") << "change record 4"
                                        << "the file has changed since it was grouped: record 4 no longer holds "
                                           "the fields the preview shows";
    QTest::newRow("records removed") << "keep 3 records"
                                     << "the file has changed since it was grouped: it now holds 3 records, and "
                                        "record 4 is gone";
    QTest::newRow("refused now") << "make record 1 too wide" << "line 1";
  }
  // Each case alters the file after it was grouped, while the preview still shows the old rows.
  // Double-clicking row 3 must then give one warning and open no road window.
  void fileNoLongerAsGrouped() {
    QFETCH(QString, change);
    QFETCH(QString, says);
    GroupedWindow grouped;
    QVERIFY(grouped.grouped);
    std::vector<EpisodeFields> episodes = fixtureEpisodes();
    if (change == "delete") {
      QVERIFY(QFile::remove(grouped.input));
    } else if (change == "change record 4") {
      // Index 3 is record 4, the one clicked below. The number of records stays at twelve, so the
      // difference lies in its fields alone.
      episodes[3][qelvo::field::id] = "changed";
      qelvo::test::writeEpisodeFile(grouped.input, episodes);
    } else if (change == "keep 3 records") {
      episodes.resize(3);
      qelvo::test::writeEpisodeFile(grouped.input, episodes);
    } else {
      qelvo::test::writeEpisodeFile(grouped.input, episodes);
      QFile file(grouped.input);
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(QByteArray("1") + QByteArray(",1").repeated(60) + "\n");
    }

    doubleClickRow(grouped.window.gui, 3);
    QVERIFY(roadWindows(grouped.window.master).isEmpty());
    QCOMPARE(grouped.window.dialogs->messages.size(), std::size_t{1});
    QCOMPARE(grouped.window.dialogs->messages[0].title, QString("Warning"));
    const QString message = grouped.window.dialogs->messages[0].text;
    // The input as the window names it: in the system's form.
    const QString named = QDir::toNativeSeparators(grouped.input);
    // The message opens with the record's number, then a blank line, the file's path and the
    // reason; the reason is checked separately, as it differs by case.
    QVERIFY2(message.startsWith("The road of record 4 cannot be shown.\n\n" + named + ": "), qPrintable(message));
    QVERIFY2(message.contains(says), qPrintable(message));
  }
};

QELVO_GUI_TEST_MAIN(RecordRoadTest)
#include "record_road_test.moc"
