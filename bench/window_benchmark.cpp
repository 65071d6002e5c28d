// Groups one episode file through the real main window and measures what the user feels:
// the longest time the window's event loop went without running (a 1 ms heartbeat timer
// on the window's thread), and how long after the run returned the preview rows appeared.
//
//   qelvo-window-benchmark INPUT.csv      (the grouped file goes to the working directory)
#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gui/qelvo_gui.h"

namespace {

/// Answers the file chooser with one fixed path.
class FixedDialogs : public qelvo::WindowDialogs {
 public:
  explicit FixedDialogs(QString input) : input_(std::move(input)) {}
  QString chooseInputFile(QWidget*) override { return input_; }
  QString chooseOutputFolder(QWidget*) override { return {}; }
  QString chooseHtmlFileToSave(QWidget*, const QString&) override { return {}; }
  QString chooseCsvFileToSave(QWidget*, const QString&) override { return {}; }
  // Messages go to stderr instead of a modal box, which would wait for a click that nobody gives
  // here.
  void inform(QWidget*, const QString&, const QString& text) override {
    std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
  }
  void warn(QWidget*, const QString&, const QString& text) override {
    std::fprintf(stderr, "unexpected warning: %s\n", qPrintable(text));
  }

 private:
  QString input_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qelvo-window-benchmark INPUT.csv\n");
    return 2;
  }
  // Must precede QApplication, which picks its platform plugin when constructed; a value the user
  // has set is kept.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);

  QElapsedTimer clock;
  clock.start();
  // Atomic because perform may be called on a thread other than the window's; -1 means that no run
  // has returned yet.
  std::atomic<qint64> runReturnedNs{-1};
  qelvo::WindowEnvironment environment;
  environment.dialogs = std::make_shared<FixedDialogs>(QString::fromLocal8Bit(argv[1]));
  // Wraps the real run only to note when it returned, on the same clock as the other times. It
  // captures locals by reference, so they must outlive the window.
  environment.perform = [&](const qelvo::RunRequest& request) {
    qelvo::Result<qelvo::GroupingResult> result = qelvo::GroupingRun::perform(request);
    runReturnedNs = clock.nsecsElapsed();
    return result;
  };
  auto* master = new QMainWindow;
  auto* gui = new qelvo::QelvoGUI(master, false, std::move(environment));
  master->show();

  qint64 previewShownNs = -1;
  // Connected before the run starts; if rows arrive in several insertions, the time of the last
  // one is kept.
  QObject::connect(gui->tree->model(), &QAbstractItemModel::rowsInserted, gui,
                   [&] { previewShownNs = clock.nsecsElapsed(); });

  qint64 lastTickNs = clock.nsecsElapsed();
  qint64 worstGapNs = 0;
  QTimer heartbeat;
  heartbeat.setTimerType(Qt::PreciseTimer);
  heartbeat.setInterval(1);
  // A late tick shows how long the event loop was held up: ticks at 5 ms and 42 ms give a gap of
  // 37 ms.
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    worstGapNs = std::max(worstGapNs, now - lastTickNs);
    lastTickNs = now;
  });

  gui->selected();
  const qint64 submittedNs = clock.nsecsElapsed();
  // Restarts the measurement here, so that the setup and the file choice above do not count as a
  // gap.
  lastTickNs = submittedNs;
  heartbeat.start();
  // The loop below ends when the button is enabled, so it relies on the click having disabled the
  // button before it returns.
  gui->submit_button->click();
  while (!gui->submit_button->isEnabled()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  heartbeat.stop();

  const int rows = gui->tree->model()->rowCount();
  std::printf("run through the window: %.3f s, %d preview rows, status \"%s\"\n",
              static_cast<double>(runReturnedNs - submittedNs) / 1e9, rows, qPrintable(gui->submit_txt->text()));
  std::printf("worst event-loop gap during the run: %.1f ms\n", static_cast<double>(worstGapNs) / 1e6);
  std::printf("preview rows shown after the run returned: %.1f ms\n",
              static_cast<double>(previewShownNs - runReturnedNs) / 1e6);
  // The window goes while the application and the locals captured by its callbacks still exist.
  delete master;
  // A run that yields no preview rows counts as failed, so a script can notice it.
  return rows > 0 ? 0 : 1;
}
