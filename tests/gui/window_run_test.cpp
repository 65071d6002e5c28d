// Runs through the window: progress, preview, completion message, failures, and the window
// destroyed while a run is under way.
#include <QAbstractItemModelTester>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "episode_file/episode_reader.h"
#include "run/grouping_run.h"
#include "report/report_text.h"
#include "report/run_warnings.h"
#include "episode_file_fixture.h"
#include "gui_test_main.h"
#include "window_fixture.h"

using qelvo::test::EpisodeFields;
using qelvo::test::TestWindow;

namespace {

// Upper bound, in milliseconds, for a wait on a run. The waits poll and return as soon as their
// condition holds, so a passing test does not spend the minute.
constexpr int kRunTimeoutMs = 60000;

/// Remembers, at the moment the Submit button is enabled again, what the window showed.
class EnableWatcher : public QObject {
 public:
  // Filters the button's own events, so the values are taken while the button changes state,
  // before a test's polling loop can look. The button must outlive neither call: Qt drops the
  // filter when the watcher dies.
  explicit EnableWatcher(qelvo::QelvoGUI* gui) : gui_(gui) { gui->submit_button->installEventFilter(this); }
  // Stays -1 until the button is enabled again, which tells "not seen" from a preview of 0 rows.
  int rowsWhenEnabled = -1;
  QString statusWhenEnabled;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt sends EnabledChange for disabling too, and after the new state is set, so isEnabled()
    // keeps just the change back to enabled. A later enabling overwrites the values.
    if (event->type() == QEvent::EnabledChange && gui_->submit_button->isEnabled()) {
      rowsWhenEnabled = gui_->tree->model()->rowCount();
      statusWhenEnabled = gui_->submit_txt->text();
    }
    // Passes the event on, so the button still repaints and reacts as it does without the watcher.
    return QObject::eventFilter(watched, event);
  }

 private:
  qelvo::QelvoGUI* gui_;
};

QString cell(const QAbstractItemModel* model, int row, int column) {
  return model->data(model->index(row, column)).toString();
}

// Hidden files count, so a leftover whose name starts with a dot fails a test that expects an
// empty folder. A folder that does not exist gives an empty list as well.
QStringList filesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

/// A run performer: the real run, held after its read stage until released or stopped.
struct HeldRun {
  // What the test thread and the run share. The mutex guards `released`; the atomics are polled by
  // the test without the lock.
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::atomic<bool> held{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> returned{false};
  };

  // Performs the real run with a sink of its own in between, and blocks inside that sink. The run
  // itself is unchanged, so what follows the hold is its real reaction to a release or a stop.
  qelvo::Result<qelvo::GroupingResult> operator()(const qelvo::RunRequest& request) const {
    struct GateSink : qelvo::ProgressSink {
      const qelvo::RunRequest* request = nullptr;
      State* state = nullptr;
      void report(int percent) override {
        // Forwards before holding, so the window can show 10 while the run stands still;
        // destroyedMidRun waits for exactly that.
        request->sink->report(percent);
        if (percent != 10) return;
        std::unique_lock lock(state->mutex);
        // Set with the mutex locked. A release() that follows at once blocks until wait_for gives
        // the mutex up, so its notification cannot fall between the check of `released` and the
        // wait.
        state->held = true;
        // Looks at the stop request now and then rather than waiting on it: GCC 12's library
        // for Windows can lose the wake-up of a wait on a stop_token (see AtomicFile).
        while (!state->changed.wait_for(lock, std::chrono::milliseconds(5), [this] { return state->released; })) {
          // Leaves the hold without ending the run: the real run goes on from here and has to
          // notice the stop itself. The 5 ms wait bounds how late the stop is seen.
          if (request->stop.stop_requested()) return;
        }
      }
    };
    GateSink gate;
    gate.request = &request;
    gate.state = state.get();
    // Works on a copy in which just the sink differs. The gate reaches the window's sink through
    // the untouched original, and lives on this stack frame, which outlasts perform().
    qelvo::RunRequest held = request;
    held.sink = &gate;
    qelvo::Result<qelvo::GroupingResult> result = qelvo::GroupingRun::perform(held);
    // Any failure counts as stopped, so the input must be one that groups without error. Stored
    // before `returned`, so whoever sees `returned` set can rely on this value.
    state->stopped = !result.ok();
    state->returned = true;
    return result;
  }

  // Const because it changes what `state` points to, not the pointer. The flag is set under the
  // lock, and it stays set, so a release before the hold lets the run pass straight through.
  void release() const {
    {
      std::scoped_lock lock(state->mutex);
      state->released = true;
    }
    state->changed.notify_all();
  }

  // Shared, because the window gets a copy of the HeldRun: the test's copy must see and release
  // the hold of the copy that runs.
  std::shared_ptr<State> state = std::make_shared<State>();
};

}  // namespace

// The tests build their own window and temporary folders, so none needs another to have run before
// it.
class WindowRunTest : public QObject {
  Q_OBJECT

 private slots:
  // 1500 lies above the preview's 1000 rows and 3 below; 3 is also the one count that gives no
  // warning. Without a chosen folder the grouped file goes to the working directory.
  void completedRun_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("folderChosen");
    QTest::newRow("1500 records into the chosen folder") << 1500 << true;
    QTest::newRow("1500 records into the working directory") << 1500 << false;
    QTest::newRow("3 records") << 3 << true;
    QTest::newRow("no records") << 0 << false;
  }
  // Follows one successful run from Submit to the end, then compares the window, the preview, the
  // written file and the debug lines with the input and with a second grouping of the same file.
  void completedRun() {
    QFETCH(int, records);
    QFETCH(bool, folderChosen);
    QTemporaryDir inputFolder;
    QTemporaryDir outputFolder;
    const QString input = inputFolder.filePath("episodes.csv");
    const std::vector<EpisodeFields> episodes = qelvo::test::makeEpisodes(static_cast<std::size_t>(records));
    qelvo::test::writeEpisodeFile(input, episodes);
    const QString workingDirectory = QDir::currentPath();
    QVERIFY(QDir::setCurrent(outputFolder.path()));
    // Runs even when a QVERIFY returns early. Declared after outputFolder, so the directory is
    // changed back before that folder is removed; Windows does not remove a process's current
    // directory.
    const auto restoreDirectory = qScopeGuard([&] { QDir::setCurrent(workingDirectory); });

    // Claims a program start 1000 seconds ago, so the time printed at the end shows whether it
    // counts from there or from Submit.
    TestWindow window(true, {}, qelvo::wallClockSeconds() - 1000.0);
    qelvo::QelvoGUI* gui = window.gui;
    window.dialogs->inputFiles << input;
    window.entry("Main", "Select input")->trigger();
    if (folderChosen) {
      window.dialogs->outputFolders << outputFolder.path();
      gui->selectoutput_button->click();
    }
    std::vector<int> shown;
    bool offThread = false;
    connect(gui->progress, &QProgressBar::valueChanged, this, [&](int value) {
      shown.push_back(value);
      offThread = offThread || QThread::currentThread() != thread();
    });
    EnableWatcher watcher(gui);
    // Attached before Submit, so it checks the model's signals while the preview is being filled
    // and reports a violation as a test failure.
    QAbstractItemModelTester modelTester(gui->tree->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    window.entry("Main", "Submit")->trigger();
    // Checked before any event is processed: Submit must be disabled within the trigger itself.
    // Otherwise a second run could be started, and the wait below would end at once on a button
    // that had not changed yet.
    QVERIFY(!gui->submit_button->isEnabled());
    QVERIFY(!window.entry("Main", "Submit")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(gui->submit_button->isEnabled(), kRunTimeoutMs);

    // The grouped file's path as the system writes it ("\\" on Windows).
    const QString outputPath =
        QDir::toNativeSeparators(folderChosen ? outputFolder.filePath("episodes_grouped.csv") : "episodes_grouped.csv");
    const QString status = outputPath + " is created after grouping";
    QCOMPARE(gui->submit_txt->text(), status);
    QCOMPARE(gui->submit_txt->cursorPosition(), 0);
    // The file's warnings, if any, in one box: a file without records, or one whose records
    // are mostly not grouped (as the fixture's 1500 are), still groups.
    qelvo::Result<qelvo::EpisodeFile> read = qelvo::readEpisodeFile(input.toStdString());
    QVERIFY(read.ok());
    // Groups the file again apart from the window to learn which warnings to expect. This tests
    // that the window shows them, not that their wording is right.
    const qelvo::Result<qelvo::GroupingResult> expected =
        qelvo::GroupingRun::group(std::move(read.value()), qelvo::RunRequest{});
    QVERIFY(expected.ok());
    QStringList warnings;
    for (const qelvo::RunWarning& warning : qelvo::warningsOf(expected->summary)) {
      warnings << QString::fromStdString(warning.sentence());
    }
    // Guards the data rows: 0 and 1500 records must warn and 3 must not, so both branches below
    // are really taken.
    QCOMPARE(warnings.isEmpty(), records == 3);
    if (records == 0) QVERIFY(warnings.join("").contains("The file holds no records"));
    if (warnings.isEmpty()) {
      QVERIFY(window.dialogs->messages.empty());
    } else {
      QCOMPARE(window.dialogs->messages.size(), std::size_t{1});
      QCOMPARE(window.dialogs->messages[0].title, QString("Warning"));
      QCOMPARE(window.dialogs->messages[0].text, warnings.join("\n\n"));
    }
    QVERIFY(window.entry("Main", "Submit")->isEnabled());
    // The run starts from the bar's 0 (no change) and ends on two 95s (one change).
    QCOMPARE(shown, std::vector<int>({10, 15, 20, 35, 45, 50, 60, 65, 70, 90, 91, 95}));
    QVERIFY(!offThread);
    QCOMPARE(gui->progress_var, 95);
    QCOMPARE(gui->progress->value(), 95);

    // Holds in both cases, since outputFolder is either the chosen folder or the working
    // directory. One line per record, with no heading line.
    const QStringList lines = qelvo::test::readLines(outputFolder.filePath("episodes_grouped.csv"));
    QCOMPARE(lines.size(), records);
    const QAbstractItemModel* model = gui->tree->model();
    // The preview stops at 1000 rows: 1500 records show 1000, 3 show 3, none show 0.
    const int rows = std::min(records, 1000);
    QCOMPARE(model->rowCount(), rows);
    // Preview and status were complete when Submit came back, so nobody who waits for the button
    // meets the state of an earlier run.
    QCOMPARE(watcher.rowsWhenEnabled, rows);
    QCOMPARE(watcher.statusWhenEnabled, status);
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < 59; ++column) {
        QCOMPARE(cell(model, row, column), QString::fromStdString(episodes[static_cast<std::size_t>(row)][column]));
      }
      // Columns 0 to 58 repeat the input; column 59 is the grouper's addition, the text after the
      // line's last comma.
      QCOMPARE(cell(model, row, 59), lines[row].mid(lines[row].lastIndexOf(',') + 1));
    }

    const QStringList debug = QString::fromStdString(window.out.str()).split('\n');
    const int first = folderChosen ? 2 : 1;  // after "GUI version" and the chosen folder
    // Three more entries follow `first`: the finish line, the timing and the empty piece that
    // split() leaves after the last line break. With a chosen folder that makes 2 + 3 = 5, without
    // one 4.
    QCOMPARE(debug.size(), first + 3);
    QCOMPARE(debug[first], QString("our grouper has finished running"));
    const QRegularExpressionMatch timing =
        QRegularExpression(QString("^Grouping %1 recordsin (\\d+\\.\\d+)  sec$").arg(records)).match(debug[first + 1]);
    QVERIFY2(timing.hasMatch(), qPrintable(debug[first + 1]));
    QVERIFY(timing.captured(1).toDouble() >= 1000.0);  // counted from the program's start
    QCOMPARE(debug[first + 2], QString());
  }

  void warnedRun() {
    // A semicolon-separated export groups, and one box says what the grouper saw, after the
    // completion message.
    QTemporaryDir folder;
    const QString input = folder.filePath("export.csv");
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Without commas, each line reads as a single field, which calls up both warnings at once: the
    // one about semicolons and the one about 3 of 3 records graded "999Z".
    file.write("1;1;2;2;2;1\n2;1;2;2;2;1\n3;1;2;2;2;1\n");
    file.close();
    TestWindow window(true);
    qelvo::QelvoGUI* gui = window.gui;
    window.dialogs->outputFolders << folder.path();
    gui->selectoutput_button->click();
    gui->select_txt->setText(input);
    QString statusWhenWarned;
    // Takes the status text while the box would be open, which proves that the completion message
    // was already there and did not wait for the box to be closed.
    window.dialogs->onInform = [&] { statusWhenWarned = gui->submit_txt->text(); };

    gui->submit_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(gui->submit_button->isEnabled(), kRunTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(window.dialogs->messages.size(), std::size_t{1}, kRunTimeoutMs);
    QCOMPARE(window.dialogs->messages[0].title, QString("Warning"));
    const QStringList sentences = window.dialogs->messages[0].text.split("\n\n");
    QCOMPARE(sentences.size(), 2);
    QVERIFY(sentences[0].startsWith("Most records have one field and hold semicolons"));
    QVERIFY(sentences[1].startsWith("3 of 3 records were graded \"999Z\""));
    for (const QString& sentence : sentences) QVERIFY(sentence.endsWith('.'));
    QCOMPARE(statusWhenWarned,
             QDir::toNativeSeparators(folder.filePath("export_grouped.csv")) + " is created after grouping");
    QVERIFY(QFileInfo::exists(folder.filePath("export_grouped.csv")));
  }

  // `id` holds the raw bytes of the field and `shown` the warning's plain text, where a mark is
  // its name between blanks. A mark at the end therefore leaves a blank before the quote: caf and
  // the byte E9 give "caf 0xE9 ". The quotes around the first id are CSV quoting, needed for its
  // line break.
  void markedWarnings_data() {
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QString>("shown");
    QTest::newRow("line break") << QByteArray("\"two\nlines\"") << "\"two LF lines\"";
    QTest::newRow("tab") << QByteArray("a\tb") << "\"a TAB b\"";
    QTest::newRow("Latin-1") << QByteArray("caf\xE9") << "\"caf 0xE9 \"";
  }
  void markedWarnings() {
    // The ids a warning quotes show what they hold, as the report shows it: a mark for a
    // line break or a byte that is not UTF-8, never a replacement character.
    QFETCH(QByteArray, id);
    QFETCH(QString, shown);
    QTemporaryDir folder;
    const QString input = folder.filePath("ids.csv");
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two records with the same id, which is what makes the warning quote it.
    for (int i = 0; i < 2; ++i) file.write(id + ",1,2,2,2,1\n");
    file.close();
    TestWindow window(true);
    window.dialogs->outputFolders << folder.path();
    window.gui->selectoutput_button->click();
    window.gui->select_txt->setText(input);
    window.gui->submit_button->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.dialogs->messages.size(), std::size_t{1}, kRunTimeoutMs);
    const auto& box = window.dialogs->messages[0];
    // The comma after `shown` pins the end of the quoted id, so extra characters there would fail
    // the match.
    QVERIFY2(box.text.contains("id occurs more than once (the first, " + shown + ","), qPrintable(box.text));
    QVERIFY(box.richText.contains("<span style="));
    QVERIFY(!box.richText.contains(QChar(0xFFFD)));
  }

  // `lastPercent` tells how far the run came: 0 when reading fails before the first report, 95
  // when grouping is done and the output cannot be written. An empty `content` means that no input
  // file is made. The rejected line has 1 + 60 = 61 fields.
  void failedRun_data() {
    QTest::addColumn<QString>("inputName");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<int>("lastPercent");
    QTest::addColumn<QString>("named");
    QTest::newRow("input missing") << "absent.csv" << QString() << "out" << 0 << "absent.csv";
    QTest::newRow("content rejected") << "wide.csv" << QString("1" + QString(",1").repeated(60) + "\n") << "out" << 0
                                      << "wide.csv";
    QTest::newRow("output folder missing") << "episodes.csv" << QString("7,1,2,2,2,1\n") << "no-such-folder" << 95
                                           << "no-such-folder";
    QTest::newRow("folder with a line break") << "episodes.csv" << QString("7,1,2,2,2,1\n") << "no\nsuch" << 95
                                              << "no[LF]such";
  }
  // Provokes the same failure a second time by calling the run directly, and expects the window to
  // show that message in the status box and in one warning box.
  void failedRun() {
    QFETCH(QString, inputName);
    QFETCH(QString, content);
    QFETCH(QString, folderName);
    QFETCH(int, lastPercent);
    QFETCH(QString, named);
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir("out"));
    const QString input = folder.filePath(inputName);
    if (!content.isEmpty()) {
      QFile file(input);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(content.toUtf8());
    }
    TestWindow window(true);
    qelvo::QelvoGUI* gui = window.gui;
    window.dialogs->outputFolders << folder.filePath(folderName);
    gui->selectoutput_button->click();
    gui->select_txt->setText(input);

    gui->submit_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(gui->submit_button->isEnabled(), kRunTimeoutMs);

    qelvo::RunRequest request;
    request.inputPath = QDir::toNativeSeparators(input).toStdString();  // as the window passes it
    // Must equal the path the window builds, as the messages are compared whole: "episodes.csv"
    // becomes "episodes_grouped.csv" in the chosen folder, with the system's separators.
    request.outputPath =
        QDir::toNativeSeparators(QDir(folder.filePath(folderName)).filePath(QFileInfo(inputName).completeBaseName() +
                                                                              "_grouped.csv"))
            .toStdString();
    const qelvo::Result<qelvo::GroupingResult> expected = qelvo::GroupingRun::perform(request);
    QVERIFY(!expected.ok());
    // Characters that cannot be seen show as marks: in brackets in the status box, in dark
    // boxes in the message box (read back as their names between blanks).
    const std::string message = expected.error().message();
    QString boxText;
    // Builds the text as ScriptedDialogs reads it back from the rich text: a line break in
    // "no\nsuch" becomes "no LF such" here, but "no[LF]such" in the status box.
    qelvo::forEachShownPart(message, [&boxText](std::string_view part, bool isMark) {
      const QString text = QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size()));
      boxText += isMark ? " " + text + " " : text;
    });
    QCOMPARE(gui->submit_txt->text(), QString::fromStdString(qelvo::shownPlainText(message)));
    QVERIFY(gui->submit_txt->text().contains(named));
    // The box shows the message's start, where the file and the line are, and a warning
    // box the whole of it.
    QCOMPARE(gui->submit_txt->cursorPosition(), 0);
    QCOMPARE(window.dialogs->messages.size(), std::size_t{1});
    QCOMPARE(window.dialogs->messages[0].title, QString("Warning"));
    QCOMPARE(window.dialogs->messages[0].text, boxText);
    QVERIFY(!window.dialogs->messages[0].richText.contains(QChar(0xFFFD)));
    QVERIFY(window.entry("Main", "Submit")->isEnabled());
    // The bar stays where the failed run left it; it is neither reset nor filled up.
    QCOMPARE(gui->progress->value(), lastPercent);
    QCOMPARE(gui->tree->model()->rowCount(), 0);
    QVERIFY(filesIn(folder.filePath("out")).isEmpty());
    QVERIFY(!QString::fromStdString(window.out.str()).contains("finished"));
  }

  // The window must recover from a failure. The path stays in the input box, and the second run
  // succeeds because the file has been written in the meantime.
  void secondRunAfterAFailure() {
    QTemporaryDir folder;
    const QString input = folder.filePath("later.csv");
    TestWindow window;
    qelvo::QelvoGUI* gui = window.gui;
    gui->select_txt->setText(input);
    gui->submit_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(gui->submit_button->isEnabled(), kRunTimeoutMs);
    QVERIFY(gui->submit_txt->text().contains("later.csv"));

    qelvo::test::writeEpisodeFile(input, qelvo::test::makeEpisodes(5));
    window.dialogs->outputFolders << folder.path();
    gui->selectoutput_button->click();
    gui->submit_button->click();
    // Relies on the click disabling Submit at once, as completedRun checks; the button was already
    // enabled after the first run.
    QTRY_VERIFY_WITH_TIMEOUT(gui->submit_button->isEnabled(), kRunTimeoutMs);
    QCOMPARE(gui->submit_txt->text(),
             QDir::toNativeSeparators(folder.filePath("later_grouped.csv")) + " is created after grouping");
    QCOMPARE(gui->tree->model()->rowCount(), 5);
  }

  // Holds a run, changes both choices meanwhile, and checks that the run keeps the ones it started
  // with while the window keeps the new ones.
  void choicesDuringARunApplyToTheNext() {
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir("first") && QDir(folder.path()).mkdir("second"));
    const QString input = folder.filePath("first.csv");
    qelvo::test::writeEpisodeFile(input, qelvo::test::makeEpisodes(4));
    HeldRun run;
    TestWindow window(false, run);
    qelvo::QelvoGUI* gui = window.gui;
    // The scripted answers are used up in order: the first of each list before Submit, the second
    // during the hold. No second.csv exists, so a run that took up the later choice would fail.
    window.dialogs->inputFiles << input << folder.filePath("second.csv");
    window.dialogs->outputFolders << folder.filePath("first") << folder.filePath("second");
    gui->select_button->click();
    gui->selectoutput_button->click();
    gui->submit_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(run.state->held, kRunTimeoutMs);

    gui->select_button->click();
    gui->selectoutput_button->click();
    gui->select_txt->setText(folder.filePath("typed.csv"));
    QVERIFY(!gui->submit_button->isEnabled());
    run.release();
    QTRY_VERIFY_WITH_TIMEOUT(gui->submit_button->isEnabled(), kRunTimeoutMs);

    QVERIFY(QFile::exists(folder.filePath("first/first_grouped.csv")));
    QVERIFY(filesIn(folder.filePath("second")).isEmpty());
    QCOMPARE(gui->submit_txt->text(),
             QDir::toNativeSeparators(folder.filePath("first/first_grouped.csv")) + " is created after grouping");
    QCOMPARE(gui->tree->model()->rowCount(), 4);
    // The end of the run must not put back the folder or the input text it had started with.
    QCOMPARE(gui->outputpath, folder.filePath("second"));
    QCOMPARE(gui->select_txt->text(), folder.filePath("typed.csv"));
  }

  void destroyedMidRun_data() {
    QTest::addColumn<bool>("viaExit");
    QTest::newRow("window deleted") << false;
    QTest::newRow("Exit chosen") << true;
  }
  // The run is not released here, so just a stop request can end its hold. A destructor that
  // waited for the worker without asking it to stop would hang.
  void destroyedMidRun() {
    QFETCH(bool, viaExit);
    QTemporaryDir inputFolder;
    QTemporaryDir outputFolder;
    const QString input = inputFolder.filePath("held.csv");
    qelvo::test::writeEpisodeFile(input, qelvo::test::makeEpisodes(1500));
    HeldRun run;
    auto window = std::make_unique<TestWindow>(false, run);
    window->dialogs->outputFolders << outputFolder.path();
    window->gui->selectoutput_button->click();
    window->gui->select_txt->setText(input);
    window->gui->submit_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(run.state->held, kRunTimeoutMs);
    // The worker sets `held` right after reporting, while the bar changes when the GUI thread
    // handles that report, hence a second wait.
    QTRY_COMPARE(window->gui->progress->value(), 10);

    if (viaExit) {
      window->entry("Main", "Exit")->trigger();
      // Exit may delete the window from the event loop, so this waits; the QPointer turns null
      // when it is gone, and TestWindow's destructor then deletes nothing.
      QTRY_VERIFY(window->master.isNull());
    } else {
      delete window->master.data();
    }

    // Destruction waited for the worker: the run has returned, stopped before writing.
    QVERIFY(run.state->returned);
    QVERIFY(run.state->stopped);
    QTest::qWait(50);  // anything the worker queued must have been dropped, not delivered
    QVERIFY(filesIn(outputFolder.path()).isEmpty());
  }

  // The opposite case to destroyedMidRun: the run is over, but its progress and completion have
  // not reached the window when it is destroyed.
  void destroyedWithCompletionQueued() {
    QTemporaryDir folder;
    const QString input = folder.filePath("queued.csv");
    qelvo::test::writeEpisodeFile(input, qelvo::test::makeEpisodes(1500));
    auto finished = std::make_shared<std::atomic<bool>>(false);
    TestWindow window(false, [finished](const qelvo::RunRequest& request) {
      qelvo::Result<qelvo::GroupingResult> result = qelvo::GroupingRun::perform(request);
      *finished = true;
      return result;
    });
    window.dialogs->outputFolders << folder.path();
    window.gui->selectoutput_button->click();
    window.gui->select_txt->setText(input);
    window.gui->submit_button->click();
    // Wait without running the event loop, so the run's changes are all still queued.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunTimeoutMs);
    // Sleeps instead of using qWait or a QTRY macro, which would process events and deliver the
    // very changes that must stay queued.
    while (!*finished && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QVERIFY(*finished);
    // The run has reported up to 95, so a bar still at 0 shows that none of it was delivered.
    QCOMPARE(window.gui->progress->value(), 0);

    delete window.master.data();
    QTest::qWait(50);
    QVERIFY(window.master.isNull());
    QVERIFY(QFile::exists(folder.filePath("queued_grouped.csv")));  // the run had finished
  }
};

QELVO_GUI_TEST_MAIN(WindowRunTest)
#include "window_run_test.moc"
