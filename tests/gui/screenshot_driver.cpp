// Opens the real main window, groups one episode file through it as a user would (choose
// the file, Submit), waits for the run to end and saves what the screen shows of the window.
// On request it then opens the run's report ("Run report"), scrolled to its class codes and
// chart, or the road of one preview row (a double-click on it), and saves what the screen
// shows of that window too.
//
//   qelvo-screenshot-driver INPUT.csv OUTPUT.png [--report REPORT.png] [--road ROW ROAD.png]
//
// The grouped file goes to the working directory, as when no output folder is chosen. It
// prints the window's title, its status text and the number of preview rows (and the title
// of each window it opens), and ends with status 0 only when the run finished, the preview
// holds rows and every picture was saved.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTest>
#include <QThread>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gui/qelvo_gui.h"
#include "gui/report_window.h"
#include "scripted_dialogs.h"

namespace {

/// Lets the windows settle and repaint before the screen is read.
void settle() {
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(25);
  }
}

bool saveWindow(const QWidget* window, const QString& file) {
  const QRect frame = window->frameGeometry();
  const QPixmap shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  return shot.save(file, "PNG");
}

/// The newest window that `master` opened.
QWidget* newestWindow(QMainWindow* master) {
  QWidget* newest = nullptr;
  for (QWidget* child : master->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow() && child->isVisible()) newest = child;
  }
  return newest;
}

/// Scrolls the report so that its "Class codes" heading stands at the top.
void scrollToClassCodes(qelvo::ReportWindow* report) {
  const QTextCursor heading = report->browser->document()->find(QStringLiteral("Class codes"), 0, QTextDocument::FindCaseSensitively);
  if (heading.isNull()) return;
  QScrollBar* bar = report->browser->verticalScrollBar();
  bar->setValue(bar->value() + report->browser->cursorRect(heading).top() - 12);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList args = QApplication::arguments().mid(1);
  QString report;
  int roadRow = -1;
  QString road;
  bool usage = args.size() < 2;
  for (qsizetype i = 2; i < args.size() && !usage; ++i) {
    if (args[i] == "--report" && i + 1 < args.size()) {
      report = args[++i];
    } else if (args[i] == "--road" && i + 2 < args.size()) {
      roadRow = args[++i].toInt(&usage);
      usage = !usage;
      road = args[++i];
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::fprintf(stderr, "usage: qelvo-screenshot-driver INPUT.csv OUTPUT.png [--report REPORT.png] [--road ROW ROAD.png]\n");
    return 2;
  }
  auto dialogs = std::make_shared<qelvo::test::ScriptedDialogs>();
  dialogs->inputFiles << args[0];
  const QString screenshot = args[1];

  auto* master = new QMainWindow;
  qelvo::WindowEnvironment environment;
  environment.dialogs = dialogs;
  auto* gui = new qelvo::QelvoGUI(master, false, std::move(environment));
  master->show();

  gui->filemenu->actions().at(0)->trigger();  // "Select input"
  gui->submit_button->click();

  QElapsedTimer waited;
  waited.start();
  while (!gui->submit_button->isEnabled() && waited.elapsed() < 60000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  settle();
  const bool finished = gui->submit_button->isEnabled();
  const QPixmap shot = master->screen()->grabWindow(0, master->x(), master->y(), master->width(), master->height());
  bool saved = shot.save(screenshot, "PNG");
  const int previewRows = gui->tree->model() != nullptr ? gui->tree->model()->rowCount() : 0;
  std::printf("title: %s\n", qPrintable(master->windowTitle()));
  std::printf("status: %s\n", qPrintable(gui->submit_txt->text()));
  std::printf("preview rows: %d\n", previewRows);
  std::fflush(stdout);

  if (!report.isEmpty()) {
    gui->runReport();
    settle();
    QWidget* window = newestWindow(master);
    if (auto* reportWindow = qobject_cast<qelvo::ReportWindow*>(window)) scrollToClassCodes(reportWindow);
    settle();
    saved = window != nullptr && saveWindow(window, report) && saved;
    if (window != nullptr) {
      std::printf("report window: %s\n", qPrintable(window->windowTitle()));
      window->close();
    }
  }
  if (!road.isEmpty()) {
    const QModelIndex index = gui->tree->model()->index(roadRow, 0);
    // The view takes Qt Test's double-click for one only after a click on the same row, as
    // a user's double-click starts with one.
    const QPoint at = gui->tree->visualRect(index).center();
    QTest::mouseClick(gui->tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(gui->tree->viewport(), Qt::LeftButton, {}, at);
    settle();
    QWidget* window = newestWindow(master);
    saved = window != nullptr && saveWindow(window, road) && saved;
    if (window != nullptr) std::printf("road window: %s\n", qPrintable(window->windowTitle()));
    for (const auto& message : dialogs->messages) std::printf("message: %s\n", qPrintable(message.text));
  }
  std::fflush(stdout);
  delete master;
  return finished && saved && previewRows > 0 ? 0 : 1;
}
