#include "gui/window_front_end.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <iostream>

#include "gui/qelvo_gui.h"
#include "run/build_settings.h"

namespace qelvo {

int runWindow(int& argc, char** argv, double startTime) {
  QApplication application(argc, argv);
  QPointer<QMainWindow> master = new QMainWindow;
  WindowEnvironment environment;
  environment.out = &std::cout;
  environment.startTime = startTime;
  new QelvoGUI(master, RUN_DEBUG, std::move(environment));  // a child of master
  master->show();
  const int status = QApplication::exec();
  // Closing the window schedules its deletion, which the ended loop may not have reached;
  // deleting it here stops and waits for a run still under way.
  delete master.data();
  return status;
}

}  // namespace qelvo
