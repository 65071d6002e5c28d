#include "gui/qelvo_gui.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <iostream>
#include <utility>

#include "gui/character_width_line_edit.h"
#include "gui/help_window.h"
#include "gui/marked_text.h"
#include "gui/padded_cell.h"
#include "gui/preview_columns.h"
#include "gui/preview_model.h"
#include "gui/qt_dialogs.h"
#include "gui/record_road.h"
#include "gui/report_window.h"
#include "gui/road_window.h"
#include "gui/window_geometry.h"
#include "gui/window_progress_sink.h"
#include "gui/window_texts.h"
#include "episode_file/grouped_file_name.h"
#include "report/number_format.h"
#include "report/report_text.h"
#include "report/run_report.h"
#include "report/run_warnings.h"

namespace qelvo {

namespace {

constexpr int kTextBoxCharacters = 200;
constexpr int kProgressBarLength = 50;

QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QelvoGUI::QelvoGUI(QMainWindow* master_window, bool debug, WindowEnvironment environment)
    : QObject(master_window), master(master_window), debug_(debug), environment_(std::move(environment)) {
  if (environment_.out == nullptr) environment_.out = &std::cout;
  if (!environment_.dialogs) environment_.dialogs = std::make_shared<QtDialogs>();
  if (!environment_.perform) environment_.perform = &GroupingRun::perform;
  if (!environment_.selfTest) environment_.selfTest = [] { return runSelfTest(); };

  // Closing the main window destroys it, which ends the program (and this controller).
  master->setAttribute(Qt::WA_DeleteOnClose);
  master->setWindowTitle(QString::fromUtf8(kWindowTitle));
  centreWindow(master);
  buildMenus();
  buildWidgets();
  path.clear();
  outputpath.clear();
  setProgress(0);
  if (debug_) *environment_.out << "GUI version" << std::endl;
}

QelvoGUI::~QelvoGUI() {
  // The run stops at its next stage and writes nothing; the changes it queued die with
  // this object.
  if (worker_.joinable()) {
    worker_.request_stop();
    worker_.join();
  }
}

void QelvoGUI::centreWindow(QWidget* window) {
  window->resize(kMainWindowSize);
  window->move(centredPosition(window->screen()->size()));
}

void QelvoGUI::buildMenus() {
  QMenuBar* bar = master->menuBar();
  filemenu = bar->addMenu(QStringLiteral("Main"));
  filemenu->setTearOffEnabled(false);
  connect(filemenu->addAction(QStringLiteral("Select input")), &QAction::triggered, this, &QelvoGUI::selected);
  submitEntry_ = filemenu->addAction(QStringLiteral("Submit"));
  connect(submitEntry_, &QAction::triggered, this, &QelvoGUI::clicked);
  reportEntry_ = filemenu->addAction(QStringLiteral("Run report"));
  reportEntry_->setEnabled(false);  // until a run completes
  connect(reportEntry_, &QAction::triggered, this, &QelvoGUI::runReport);
  connect(filemenu->addAction(QStringLiteral("Check installation")), &QAction::triggered, this,
          &QelvoGUI::checkInstallation);
  filemenu->addSeparator();
  connect(filemenu->addAction(QStringLiteral("Exit")), &QAction::triggered, master, &QWidget::close);

  QMenu* about = bar->addMenu(QStringLiteral("About"));
  about->setTearOffEnabled(false);
  connect(about->addAction(QStringLiteral("Help")), &QAction::triggered, this, &QelvoGUI::helpitem);
}

void QelvoGUI::buildWidgets() {
  auto* central = new QWidget(master);
  auto* grid = new QGridLayout(central);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);

  label = new QLabel(QString::fromUtf8(kInstructionText).replace(QLatin1Char('\r'), QLatin1Char('\n')), central);
  QFont font(QStringLiteral("Helvetica"), 9);
  font.setBold(true);
  label->setFont(font);
  grid->addWidget(label, 0, 0, 1, 2);

  select_button = new QPushButton(QStringLiteral("Select input file"), central);
  select_txt = new CharacterWidthLineEdit(kTextBoxCharacters, central);
  selectoutput_button = new QPushButton(QStringLiteral("Select output file"), central);
  selectoutput_txt = new CharacterWidthLineEdit(kTextBoxCharacters, central);
  submit_button = new QPushButton(QStringLiteral("Submit"), central);
  submit_txt = new CharacterWidthLineEdit(kTextBoxCharacters, central);
  progress = new QProgressBar(central);
  progress->setOrientation(Qt::Horizontal);
  progress->setRange(0, 100);
  progress->setTextVisible(false);
  progress->setFixedWidth(kProgressBarLength);

  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  const QMargins buttonSpace(25, 15, 25, 15);
  const QMargins boxSpace(100, 0, 100, 0);
  grid->addLayout(paddedCell(select_button, buttonSpace, left), 1, 0);
  grid->addLayout(paddedCell(select_txt, boxSpace, left), 1, 1);
  grid->addLayout(paddedCell(selectoutput_button, buttonSpace, left), 2, 0);
  grid->addLayout(paddedCell(selectoutput_txt, boxSpace, left), 2, 1);
  // The Submit button and the progress bar share one cell, at its two edges.
  grid->addLayout(paddedCell(submit_button, QMargins(25, 0, 25, 0), left), 3, 0);
  grid->addLayout(paddedCell(progress, QMargins(80, 0, 80, 0), Qt::AlignRight | Qt::AlignVCenter), 3, 0);
  // Qt's push buttons are at least 80 pixels wide, wide enough for the bar's left space to
  // reach into the button; the cell is widened so that the bar starts where the button ends.
  grid->addItem(new QSpacerItem(25 + submit_button->sizeHint().width() + kProgressBarLength + 80, 0,
                                QSizePolicy::Minimum, QSizePolicy::Minimum),
                3, 0);
  grid->addLayout(paddedCell(submit_txt, boxSpace, left), 3, 1);
  submit_txt->clear();
  submit_txt->setText(QString::fromUtf8(kStatusAtStart));

  sep = new QFrame(central);
  sep->setFrameShape(QFrame::HLine);
  sep->setFrameShadow(QFrame::Sunken);
  grid->addLayout(paddedCell(sep, QMargins(0, 10, 0, 10)), 4, 0, 1, 2);

  buildPreview(central, grid);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(5, 1);
  connect(select_button, &QPushButton::clicked, this, &QelvoGUI::selected);
  connect(selectoutput_button, &QPushButton::clicked, this, &QelvoGUI::selectedOutput);
  connect(submit_button, &QPushButton::clicked, this, &QelvoGUI::clicked);
  master->setCentralWidget(central);
}

void QelvoGUI::buildPreview(QWidget* central, QGridLayout* grid) {
  tree = new QTreeView(central);
  previewModel_ = new PreviewModel(tree);
  tree->setModel(previewModel_);
  tree->setRootIsDecorated(false);
  tree->setItemsExpandable(false);
  tree->setUniformRowHeights(true);
  // The 6-pixel item columns show the first pixels of their text, not an ellipsis.
  tree->setTextElideMode(Qt::ElideNone);
  tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The table asks for far more rows than fit, so it simply takes all of row 5.
  grid->addWidget(tree, 5, 0, 1, 2);
  connect(tree, &QTreeView::doubleClicked, this, &QelvoGUI::showRoad);
  QHeaderView* header = tree->header();
  header->setMinimumSectionSize(1);  // the item columns are narrower than Qt's minimum
  header->setTextElideMode(Qt::ElideNone);
  for (std::size_t column = 0; column < kPreviewColumns; ++column) {
    if (const int width = previewColumnWidth(column); width > 0) {
      header->resizeSection(static_cast<int>(column), width);
    }
  }
}

void QelvoGUI::selected() {
  const QString chosen = environment_.dialogs->chooseInputFile(master);
  select_txt->clear();
  select_txt->setText(chosen);
  previewModel_->clear();
}

void QelvoGUI::selectedOutput() {
  outputpath = environment_.dialogs->chooseOutputFolder(master);
  selectoutput_txt->clear();
  selectoutput_txt->setText(outputpath);
  if (debug_) *environment_.out << outputpath.toStdString() << std::endl;
}

void QelvoGUI::clicked() {
  path = select_txt->text().trimmed();
  if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseSensitive)) {
    environment_.dialogs->inform(master, QString::fromUtf8(kWarningTitle), richTextOf(QString::fromUtf8(kWarningText)));
    return;
  }
  submit_txt->clear();
  previewModel_->clear();
  setSubmitEnabled(false);
  grouping();
}

void QelvoGUI::grouping() {
  // Qt's file dialog gives "/" on Windows too; the status line and the report show this path.
  std::string inputPath = QDir::toNativeSeparators(path).toStdString();
  // The grouped file's path in the system's own form, which the status line and the report
  // show: Qt's folder dialog gives "/" on Windows too.
  QString output = QString::fromStdString(groupedFileName(inputPath));
  if (!outputpath.isEmpty()) output = QDir(outputpath).filePath(output);
  std::string outputPath = QDir::toNativeSeparators(output).toStdString();
  // The window's choices as qelvo-group's options: its report is the one --report writes.
  std::vector<std::string> options = runOptions(QDir::toNativeSeparators(outputpath).toStdString(), false);
  // A previous worker has already issued its last change (Submit was enabled by it), so
  // this waits at most for it to return.
  worker_ = std::jthread([this, inputPath = std::move(inputPath), outputPath = std::move(outputPath),
                          options = std::move(options)](std::stop_token stop) mutable {
    updateProgress(inputPath, outputPath, std::move(options), std::move(stop));
  });
}

void QelvoGUI::updateProgress(const std::string& inputPath, const std::string& outputPath,
                              std::vector<std::string> options, std::stop_token stop) {
  WindowProgressSink sink(this, [this](int percent) { setProgress(percent); });
  RunRequest request;
  request.inputPath = inputPath;
  request.outputPath = outputPath;
  request.sink = &sink;
  request.makePreview = true;
  // Every run's report can be shown and saved, and names the files by their digests.
  request.fileDigests = true;
  request.stop = std::move(stop);
  // The report's facts, taken as qelvo-group takes them: when the run started and how long
  // the run itself took.
  const auto startedAt = std::chrono::system_clock::now();
  const auto started = std::chrono::steady_clock::now();
  Result<GroupingResult> result = environment_.perform(request);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!result) {
    const std::string message = result.error().message();
    post([this, status = fromUtf8(shownPlainText(message)), rich = markedRichText(message)] {
      showStatus(status);
      setSubmitEnabled(true);
      // A message rarely fits the status box; the box shows it whole.
      environment_.dialogs->inform(master, QString::fromUtf8(kWarningTitle), rich);
    });
    return;
  }
  // The rows travel to the window's thread in a shared block: queued calls copy their functor.
  auto preview = std::make_shared<std::vector<PreviewRow>>(std::move(result->preview));
  auto run = std::make_shared<CompletedRun>();
  run->summary = std::move(result->summary);
  run->warnings = warningsOf(run->summary);
  run->info.inputPath = inputPath;
  run->info.outputPath = outputPath;
  run->info.date = localDateTime(startedAt);
  run->info.seconds = seconds;
  run->input = inputContentOf(result.value());
  run->info.input = result->input;
  run->info.grouped = result->grouped;
  run->info.options = std::move(options);
  QString warnings;
  for (const RunWarning& warning : run->warnings) {
    if (!warnings.isEmpty()) warnings += QString::fromUtf8(kRichParagraphBreak);
    warnings += markedRichText(warning.sentence());
  }
  post([this, preview, output = fromUtf8(outputPath), records = result->size(), warnings,
        run = std::shared_ptr<const CompletedRun>(std::move(run))] {
    finishRun(std::move(*preview), output, records, warnings, run);
  });
}

void QelvoGUI::finishRun(std::vector<PreviewRow> preview, const QString& outputPath, std::size_t records,
                         const QString& warnings, std::shared_ptr<const CompletedRun> run) {
  lastRun_ = std::move(run);
  reportEntry_->setEnabled(true);
  treeRefresh(std::move(preview));
  showStatus(outputPath + QString::fromUtf8(kCreatedSuffix));
  setSubmitEnabled(true);
  if (debug_) {
    const double endTime = wallClockSeconds();
    *environment_.out << "our grouper has finished running\n"
                      << timingLine(records, endTime - environment_.startTime) << std::endl;
  }
  // A file that does not look like an episode extract still groups; the user hears why
  // its result may not be what was meant.
  if (!warnings.isEmpty()) environment_.dialogs->inform(master, QString::fromUtf8(kWarningTitle), warnings);
}

void QelvoGUI::treeRefresh(std::vector<PreviewRow> rows) {
  if (rows.size() > kPreviewRows) rows.resize(kPreviewRows);
  previewModel_->appendRows(std::move(rows));
}

void QelvoGUI::helpitem() { openHelpWindow(master); }

void QelvoGUI::runReport() {
  if (!lastRun_) return;
  (new ReportWindow(lastRun_, environment_.dialogs, master))->show();
}

void QelvoGUI::checkInstallation() {
  // A moment: it groups about a hundred records.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const SelfTestOutcome outcome = environment_.selfTest();
  QApplication::restoreOverrideCursor();
  const QString title = QStringLiteral("Check installation");
  // The line of a failure names an id, which may hold characters that cannot be seen.
  const QString text = markedRichText(outcome.line);
  if (outcome.passed) {
    environment_.dialogs->inform(master, title, text);
  } else {
    environment_.dialogs->warn(master, title, text);
  }
}

void QelvoGUI::showRoad(const QModelIndex& index) {
  if (!lastRun_ || !index.isValid()) return;
  const int row = index.row();
  // The file is read again: a moment for a large file.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const Result<RecordExplanation> road =
      explainPreviewRow(lastRun_->info.inputPath, static_cast<std::size_t>(row), previewModel_->row(row));
  QApplication::restoreOverrideCursor();
  if (!road) {
    environment_.dialogs->inform(master, QString::fromUtf8(kWarningTitle),
                                 QStringLiteral("The road of record %1 cannot be shown.").arg(row + 1) +
                                     QString::fromUtf8(kRichParagraphBreak) + markedRichText(road.error().message()));
    return;
  }
  openRoadWindow(master, road.value());
}

void QelvoGUI::setProgress(int percent) {
  progress_var = percent;
  progress->setValue(progress_var);
}

void QelvoGUI::setSubmitEnabled(bool enabled) {
  submit_button->setEnabled(enabled);
  submitEntry_->setEnabled(enabled);
}

void QelvoGUI::showStatus(const QString& text) {
  submit_txt->clear();
  submit_txt->setText(text);
  // setText leaves the cursor at the end, scrolled to the text's end: a long message would
  // show its advice and hide the file name and line it begins with.
  submit_txt->setCursorPosition(0);
}

void QelvoGUI::post(std::function<void()> change) {
  QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
}

}  // namespace qelvo
