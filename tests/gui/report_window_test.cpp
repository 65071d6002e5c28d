// "Run report": when the entry can be chosen, what the report window shows, its chart, and
// saving the page.
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextTable>
#include <map>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "episode_file/episode_reader.h"
#include "episode_file_fixture.h"
#include "gui/report_window.h"
#include "gui_test_main.h"
#include "run/grouping_run.h"
#include "report/problem_list.h"
#include "report/problem_workbook.h"
#include "report/run_report.h"
#include "window_fixture.h"

using qelvo::test::TestWindow;

namespace {

QList<qelvo::ReportWindow*> reportWindows(QWidget* master) {
  return master->findChildren<qelvo::ReportWindow*>(Qt::FindDirectChildrenOnly);
}

/// Opens the report through the menu entry; null unless exactly one more window opened.
qelvo::ReportWindow* openReport(TestWindow& window) {
  const auto before = reportWindows(window.master).size();
  window.entry("Main", "Run report")->trigger();
  const QList<qelvo::ReportWindow*> windows = reportWindows(window.master);
  return windows.size() == before + 1 ? windows.last() : nullptr;
}

/// The class codes of a grouped file, the last field of each line, with their counts.
std::map<QString, qulonglong> codesOfGroupedFile(const QString& path) {
  std::map<QString, qulonglong> codes;
  for (const QString& line : qelvo::test::readLines(path)) ++codes[line.mid(line.lastIndexOf(',') + 1)];
  return codes;
}

/// The rows under the heading row of the document's table whose first headings are `first`
/// and `second`: the texts of their first two cells.
std::vector<std::pair<QString, QString>> tableRows(const QTextDocument* document, const QString& first,
                                                   const QString& second) {
  for (QTextFrame* frame : document->rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (table == nullptr || table->columns() < 2) continue;
    const auto text = [table](int row, int column) {
      QTextCursor from = table->cellAt(row, column).firstCursorPosition();
      from.setPosition(table->cellAt(row, column).lastCursorPosition().position(), QTextCursor::KeepAnchor);
      return from.selectedText().trimmed();
    };
    if (text(0, 0) != first || text(0, 1) != second) continue;
    std::vector<std::pair<QString, QString>> rows;
    for (int row = 1; row < table->rows(); ++row) rows.emplace_back(text(row, 0), text(row, 1));
    return rows;
  }
  return {};
}

/// The text of the cells of the document's tables drawn in `background`.
QString textOnBackground(const QTextDocument* document, const QColor& background) {
  QString text;
  for (QTextFrame* frame : document->rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (table == nullptr) continue;
    for (int row = 0; row < table->rows(); ++row) {
      for (int column = 0; column < table->columns(); ++column) {
        const QTextTableCell cell = table->cellAt(row, column);
        if (cell.format().background().color() != background) continue;
        QTextCursor from = cell.firstCursorPosition();
        from.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        text += from.selectedText();
      }
    }
  }
  return text;
}

/// The report's figures computed apart from the window: the file read and grouped again.
qelvo::RunSummary summaryOf(const QString& input) {
  qelvo::Result<qelvo::EpisodeFile> read = qelvo::readEpisodeFile(input.toStdString());
  if (!read) return {};
  qelvo::Result<qelvo::GroupingResult> grouped = qelvo::GroupingRun::group(std::move(read.value()), qelvo::RunRequest{});
  return grouped ? std::move(grouped->summary) : qelvo::RunSummary{};
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

class ReportWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Each run is of "good.csv" (12 records) or "absent.csv" (no such file); the entry can be
  // chosen once a run has completed, and shows the last completed run's report.
  void entryFollowsTheLastCompletedRun_data() {
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<QString>("reported");  // empty: the entry is disabled
    QTest::newRow("no run") << QStringList() << QString();
    QTest::newRow("a failed run") << QStringList{"absent.csv"} << QString();
    QTest::newRow("a completed run") << QStringList{"good.csv"} << "good.csv";
    QTest::newRow("completed, then failed") << QStringList{"good.csv", "absent.csv"} << "good.csv";
    QTest::newRow("failed, then completed") << QStringList{"absent.csv", "other.csv"} << "other.csv";
  }
  void entryFollowsTheLastCompletedRun() {
    QFETCH(QStringList, runs);
    QFETCH(QString, reported);
    QTemporaryDir folder;
    qelvo::test::writeEpisodeFile(folder.filePath("good.csv"), qelvo::test::makeEpisodes(12));
    qelvo::test::writeEpisodeFile(folder.filePath("other.csv"), qelvo::test::makeEpisodes(3));
    TestWindow window;
    QAction* entry = window.entry("Main", "Run report");
    QVERIFY(entry != nullptr);
    for (const QString& input : runs) QVERIFY(window.group(folder.filePath(input), folder.path()));
    QCOMPARE(entry->isEnabled(), !reported.isEmpty());
    if (reported.isEmpty()) return;
    qelvo::ReportWindow* report = openReport(window);
    QVERIFY(report != nullptr);
    QCOMPARE(QString::fromStdString(report->run().info.inputPath), QDir::toNativeSeparators(folder.filePath(reported)));
    QCOMPARE(report->windowTitle(), "Run report: " + reported);
    QVERIFY(report->isWindow());
    QVERIFY(report->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(report->screen()->availableGeometry().contains(report->frameGeometry()));
  }

  void showsTheRunsCodesCountsAndFacts() {
    QTemporaryDir folder;
    const QString input = folder.filePath("episodes.csv");
    qelvo::test::writeEpisodeFile(input, qelvo::test::makeEpisodes(10));  // 6 records "999Z": a warning
    TestWindow window;
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QElapsedTimer waited;
    waited.start();
    QVERIFY(window.group(input, folder.path()));
    const double elapsed = static_cast<double>(waited.elapsed()) / 1000.0;
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    qelvo::ReportWindow* report = openReport(window);
    QVERIFY(report != nullptr);

    // The run's facts, as qelvo-group gives them.
    const qelvo::ReportInfo& info = report->run().info;
    QCOMPARE(QString::fromStdString(info.inputPath), QDir::toNativeSeparators(input));  // the system's form
    QCOMPARE(QString::fromStdString(info.outputPath),
             QDir::toNativeSeparators(folder.filePath("episodes_grouped.csv")));
    const QDateTime date = QDateTime::fromString(QString::fromStdString(info.date), Qt::ISODate);
    QVERIFY2(date.isValid(), info.date.c_str());
    QVERIFY(before <= date && date <= after);
    QVERIFY(info.seconds >= 0.0 && info.seconds <= elapsed);
    // The files by their digests, as qelvo-group --report names them, and the window's
    // choices as its options.
    const auto sha256 = [](const QString& path) {
      return QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256).toHex().toStdString();
    };
    QVERIFY(info.input && info.grouped);
    QCOMPARE(info.input->sha256, sha256(input));
    QCOMPARE(info.input->bytes, static_cast<std::uint64_t>(QFileInfo(input).size()));
    QCOMPARE(info.grouped->sha256, sha256(folder.filePath("episodes_grouped.csv")));
    QCOMPARE(QString::fromStdString(info.grouped->path),
             QDir::toNativeSeparators(QFileInfo(folder.filePath("episodes_grouped.csv")).absoluteFilePath()));
    QCOMPARE(info.options, (std::vector<std::string>{"-o", QDir::toNativeSeparators(folder.path()).toStdString()}));

    // The page is the report's, of the figures the file gives, with the warnings first.
    const qelvo::RunSummary expected = summaryOf(input);
    QCOMPARE(report->html(), qelvo::reportHtml(expected, qelvo::warningsOf(expected), info));
    const std::map<QString, qulonglong> codes = codesOfGroupedFile(folder.filePath("episodes_grouped.csv"));
    QVERIFY(codes.size() >= 3);
    QVERIFY(codes.count("999Z") == 1);
    std::vector<std::pair<QString, QString>> expectedRows;
    for (const auto& [code, n] : codes) expectedRows.emplace_back(code, QString::number(n));
    QCOMPARE(tableRows(report->browser->document(), "Code", "Records"), expectedRows);
    const QString text = report->browser->toPlainText();
    const std::vector<qelvo::RunWarning> warnings = qelvo::warningsOf(expected);
    QVERIFY(!warnings.empty());
    const qsizetype warning = text.indexOf(QString::fromStdString(warnings[0].sentence()));
    QVERIFY(warning > 0);
    // In the page's orange box, as a browser shows it.
    QVERIFY(textOnBackground(report->browser->document(), QColor(0xfff4e5))
                .contains(QString::fromStdString(warnings[0].sentence())));
    // Its heading in the box's own brown: the view kept the style sheet's rules to its end.
    const QTextCursor boxHeading = report->browser->document()->find(
        "Warning", 0, QTextDocument::FindCaseSensitively | QTextDocument::FindWholeWords);
    QVERIFY(!boxHeading.isNull());
    QCOMPARE(boxHeading.charFormat().foreground().color(), QColor(0x8a4b00));
    QVERIFY(warning < text.indexOf("Records graded \"999Z\""));
    QVERIFY(warning < text.indexOf("Field quality"));
    QVERIFY(text.indexOf("Repeated ids") > text.indexOf("Field quality"));
    // Between the chart's caption and the table's heading the image alone: none of the
    // SVG's texts (scale, codes, counts) shows.
    const qsizetype caption = text.indexOf("Records by class code");
    QVERIFY(caption > 0);
    const qsizetype heading = text.indexOf("Code", caption);
    QCOMPARE(text.mid(caption + 21, heading - caption - 21).trimmed(), QString(QChar::ObjectReplacementCharacter));

    // The chart stands in the page where the report has it, as an image of the same bars.
    QVERIFY(report->chart().has_value());
    const QVariant image =
        report->browser->document()->resource(QTextDocument::ImageResource, QUrl(qelvo::kChartImageUrl));
    QVERIFY(image.canConvert<QImage>() && !image.value<QImage>().isNull());
    QVERIFY(report->browser->toHtml().contains(qelvo::kChartImageUrl));
    std::vector<std::pair<std::string, std::uint64_t>> bars;
    for (const auto& [code, n] : codes) bars.emplace_back(code.toStdString(), n);
    QCOMPARE(report->chart()->bars(), bars);
  }

  // Each bar, measured in the drawn image, is as long as its count makes it on one scale,
  // in its colour; many codes stand in two columns.
  void chartBarsAreDrawnInProportion_data() {
    QTest::addColumn<QList<qulonglong>>("counts");
    QTest::newRow("a few codes") << QList<qulonglong>{3, 11, 1, 7};
    QTest::newRow("one code") << QList<qulonglong>{1};
    QTest::newRow("counts far apart") << QList<qulonglong>{1, 100000, 250};
    QList<qulonglong> many;
    for (qulonglong i = 0; i < 45; ++i) many.push_back(1 + i * 37 % 90);
    QTest::newRow("two columns") << many;
  }
  void chartBarsAreDrawnInProportion() {
    QFETCH(QList<qulonglong>, counts);
    qelvo::ClassCodeChart::Bars bars;
    for (qsizetype i = 0; i < counts.size(); ++i) {
      bars.emplace_back(i + 1 == counts.size() ? "999Z" : "1" + std::to_string(10 + i) + "A", counts[i]);
    }
    QFont font;
    font.setPixelSize(11);
    const qelvo::ClassCodeChart chart(bars, font);
    const QImage image = chart.image(1.0);
    QCOMPARE(image.size(), chart.size());
    const qulonglong highest = *std::max_element(counts.begin(), counts.end());

    std::vector<int> lengths;
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const QRgb colour = i + 1 == bars.size() ? qelvo::ClassCodeChart::kUngroupedColour
                                               : qelvo::ClassCodeChart::kBarColour;
      const QRectF track = chart.track(i);
      const int y = qRound(track.center().y());
      int length = 0;
      for (int x = qFloor(track.left()); x < qCeil(track.right()); ++x) length += image.pixel(x, y) == colour;
      lengths.push_back(length);
    }
    const int longest = *std::max_element(lengths.begin(), lengths.end());
    QVERIFY(longest >= chart.track(0).width() / 2);  // the scale ends near the highest count
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const double expected =
          std::max(1.0, longest * static_cast<double>(counts[static_cast<qsizetype>(i)]) / static_cast<double>(highest));
      QVERIFY2(std::abs(lengths[i] - expected) <= 1.5,
               qPrintable(QString("bar %1: %2 pixels, %3 expected").arg(i).arg(lengths[i]).arg(expected)));
    }
    if (bars.size() > 30) QVERIFY(chart.track(bars.size() - 1).left() > chart.size().width() / 2);
  }

  void saveAsHtmlWritesTheReportPage() {
    QTemporaryDir folder;
    const QString input = folder.filePath("episodes.csv");
    qelvo::test::writeEpisodeFile(input, qelvo::test::makeEpisodes(12));
    QVERIFY(QDir(folder.path()).mkdir("out") && QDir(folder.path()).mkdir("saved"));
    TestWindow window;
    QVERIFY(window.group(input, folder.filePath("out")));
    qelvo::ReportWindow* report = openReport(window);
    QVERIFY(report != nullptr);
    QCOMPARE(report->saveButton->text(), QString("Save as HTML\u2026"));

    const QString saved = folder.filePath("saved/report.html");
    const std::size_t messages = window.dialogs->messages.size();  // the file's warnings
    window.dialogs->htmlFilesToSave << saved;
    report->saveButton->click();
    // Offered under the name and in the folder where qelvo-group --report would write it.
    QCOMPARE(window.dialogs->suggestedHtmlFiles,
             QStringList{QDir::toNativeSeparators(folder.filePath("out/episodes_report.html"))});
    const qelvo::RunSummary expected = summaryOf(input);
    const std::string html = qelvo::reportHtml(expected, qelvo::warningsOf(expected), report->run().info);
    QCOMPARE(readAll(saved), QByteArray::fromStdString(html));
    QCOMPARE(entriesOf(folder.filePath("saved")), QStringList{"report.html"});
    QCOMPARE(window.dialogs->messages.size(), messages);
    QVERIFY(report->savedLabel->text().contains(QDir::toNativeSeparators(saved)));

    // Saved again over the same file: replaced whole.
    QFile(saved).open(QIODevice::WriteOnly | QIODevice::Truncate);
    window.dialogs->htmlFilesToSave << saved;
    report->saveButton->click();
    QCOMPARE(readAll(saved), QByteArray::fromStdString(html));

    // A cancelled chooser writes nothing and says nothing.
    report->saveButton->click();
    QCOMPARE(entriesOf(folder.filePath("saved")), QStringList{"report.html"});
    QCOMPARE(window.dialogs->messages.size(), messages);
  }

  // "Save problem list…" writes the list qelvo-group --problems writes, from the file read
  // again; a file changed since the run gives a message and no list.
  void saveProblemListWritesTheRunsList() {
    QTemporaryDir folder;
    const QString input = folder.filePath("episodes.csv");
    qelvo::test::writeEpisodeFile(input, qelvo::test::makeEpisodes(12));
    QVERIFY(QDir(folder.path()).mkdir("out") && QDir(folder.path()).mkdir("saved"));
    TestWindow window;
    QVERIFY(window.group(input, folder.filePath("out")));
    qelvo::ReportWindow* report = openReport(window);
    QVERIFY(report != nullptr);
    QCOMPARE(report->problemsButton->text(), QString("Save problem list\u2026"));

    // The list computed apart from the window, by the command line's own function.
    const QString expectedPath = folder.filePath("expected.csv");
    {
      qelvo::Result<qelvo::EpisodeFile> read = qelvo::readEpisodeFile(input.toStdString());
      QVERIFY(read.ok());
      qelvo::Result<qelvo::GroupingResult> run = qelvo::GroupingRun::group(std::move(read.value()), qelvo::RunRequest{});
      QVERIFY(run.ok());
      QVERIFY(qelvo::writeProblemList(run.value(), expectedPath.toStdString()).ok());
    }
    const QByteArray expected = readAll(expectedPath);
    QVERIFY2(expected.contains(",invalid-code,") && expected.contains(",ungrouped,"), expected.constData());

    const std::size_t messages = window.dialogs->messages.size();  // the file's warnings
    const QString saved = folder.filePath("saved/list.csv");
    window.dialogs->csvFilesToSave << saved;
    report->problemsButton->click();
    QCOMPARE(window.dialogs->suggestedCsvFiles,
             QStringList{QDir::toNativeSeparators(folder.filePath(
                 qelvo::workbooksWritten() ? "out/episodes_problems.xlsx" : "out/episodes_problems.csv"))});
    QCOMPARE(readAll(saved), expected);
    QCOMPARE(window.dialogs->messages.size(), messages);
    QVERIFY(report->savedLabel->text().contains(QDir::toNativeSeparators(saved)));

    // A cancelled chooser writes nothing and says nothing.
    report->problemsButton->click();
    QCOMPARE(entriesOf(folder.filePath("saved")), QStringList{"list.csv"});
    QCOMPARE(window.dialogs->messages.size(), messages);

    // The input changed after the run: the list of the run cannot be made from it any more.
    qelvo::test::writeEpisodeFile(input, qelvo::test::makeEpisodes(13));
    const QString again = folder.filePath("saved/again.csv");
    window.dialogs->csvFilesToSave << again;
    report->problemsButton->click();
    QCOMPARE(window.dialogs->messages.size(), messages + 1);
    const QString message = window.dialogs->messages.back().text;
    QVERIFY2(message.startsWith("The problem list was not saved."), qPrintable(message));
    QVERIFY2(message.contains("has changed since it was grouped"), qPrintable(message));
    QVERIFY(!QFileInfo::exists(again));
    QCOMPARE(entriesOf(folder.filePath("saved")), QStringList{"list.csv"});
    QVERIFY(report->savedLabel->text().isEmpty());
  }

  void failedSaveSaysWhyAndLeavesNoFile_data() {
    QTest::addColumn<QString>("target");  // under the test's folder
    QTest::addColumn<QString>("advice");
    QTest::newRow("folder missing") << "missing/report.html" << "choose an existing folder";
    QTest::newRow("a file in the folder's place") << "plain.txt/report.html" << "choose an existing folder";
    QTest::newRow("read-only folder") << "locked/report.html" << "choose a folder you may write to";
  }
  void failedSaveSaysWhyAndLeavesNoFile() {
    QFETCH(QString, target);
    QFETCH(QString, advice);
    if (target.startsWith("locked/")) {
#ifdef _WIN32
      QSKIP("a folder's read-only attribute does not keep new files out on Windows");
#else
      if (::geteuid() == 0) QSKIP("root writes into read-only folders");
#endif
    }
    QTemporaryDir folder;
    const QString input = folder.filePath("episodes.csv");
    qelvo::test::writeEpisodeFile(input, qelvo::test::makeEpisodes(5));
    QVERIFY(QDir(folder.path()).mkdir("locked"));
    QFile(folder.filePath("plain.txt")).open(QIODevice::WriteOnly);
    QFile::setPermissions(folder.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
    const auto unlock = qScopeGuard([&] {
      QFile::setPermissions(folder.filePath("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    TestWindow window;
    QVERIFY(window.group(input, folder.path()));
    window.dialogs->messages.clear();  // the file's warnings
    qelvo::ReportWindow* report = openReport(window);
    QVERIFY(report != nullptr);
    const QStringList before = entriesOf(folder.path());

    const QString path = folder.filePath(target);
    window.dialogs->htmlFilesToSave << path;
    report->saveButton->click();
    QCOMPARE(window.dialogs->messages.size(), std::size_t{1});
    const QString message = window.dialogs->messages[0].text;
    QCOMPARE(window.dialogs->messages[0].title, QString("Warning"));
    QVERIFY2(message.startsWith("The report was not saved."), qPrintable(message));
    QVERIFY2(message.contains(path), qPrintable(message));
    QVERIFY2(message.contains(advice), qPrintable(message));
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(entriesOf(folder.path()), before);
    QCOMPARE(entriesOf(folder.filePath("locked")), QStringList());
    QVERIFY(report->savedLabel->text().isEmpty());
  }
};

QELVO_GUI_TEST_MAIN(ReportWindowTest)
#include "report_window_test.moc"
