// Opens the real main window, groups one episode file through it as a user would (choose
// the file, Submit), waits for the run to end and saves what the screen shows of the window.
//
//   qelvo-screenshot-driver INPUT.csv OUTPUT.png
//
// The grouped file goes to the working directory, as when no output folder is chosen. It
// prints the window's title, its status text and the number of preview rows, and ends with
// status 0 only when the run finished, the preview holds rows and the picture was saved.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTreeView>
#include <cstdio>
#include <memory>

#include "gui/qelvo_gui.h"
#include "scripted_dialogs.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qelvo-screenshot-driver INPUT.csv OUTPUT.png\n");
    return 2;
  }
  QApplication application(argc, argv);
  auto dialogs = std::make_shared<qelvo::test::ScriptedDialogs>();
  dialogs->inputFiles << QString::fromLocal8Bit(argv[1]);
  const QString screenshot = QString::fromLocal8Bit(argv[2]);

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
  // Let the window settle and repaint before the screen is read.
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(25);
  }
  const bool finished = gui->submit_button->isEnabled();
  const QPixmap shot = master->screen()->grabWindow(0, master->x(), master->y(), master->width(), master->height());
  const bool saved = shot.save(screenshot, "PNG");
  const int previewRows = gui->tree->model() != nullptr ? gui->tree->model()->rowCount() : 0;
  std::printf("title: %s\n", qPrintable(master->windowTitle()));
  std::printf("status: %s\n", qPrintable(gui->submit_txt->text()));
  std::printf("preview rows: %d\n", previewRows);
  std::fflush(stdout);
  delete master;
  return finished && saved && previewRows > 0 ? 0 : 1;
}
