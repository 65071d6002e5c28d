#pragma once
// One main window under test, with scripted dialogs and its debug lines captured.
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <sstream>

#include "gui/qelvo_gui.h"
#include "report/number_format.h"
#include "scripted_dialogs.h"

namespace qelvo::test {

struct TestWindow {
  explicit TestWindow(bool debug = false, RunPerformer perform = {}, double startTime = wallClockSeconds(),
                      std::function<SelfTestOutcome()> selfTest = {})
      : master(new QMainWindow) {
    WindowEnvironment environment;
    environment.out = &out;
    environment.startTime = startTime;
    environment.dialogs = dialogs;
    environment.perform = std::move(perform);
    environment.selfTest = std::move(selfTest);
    gui = new QelvoGUI(master, debug, std::move(environment));
  }
  ~TestWindow() { delete master.data(); }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  /// The entry of the menu bar's menu `menu` with the text `entry`, or null.
  QAction* entry(const QString& menu, const QString& entryText) const {
    for (QAction* menuAction : master->menuBar()->actions()) {
      if (menuAction->text() != menu || menuAction->menu() == nullptr) continue;
      for (QAction* action : menuAction->menu()->actions()) {
        if (action->text() == entryText) return action;
      }
    }
    return nullptr;
  }

  /// Groups `input` into `outputFolder` as a user would (choose both, Submit) and waits
  /// until the run has ended; false when it has not within a minute.
  bool group(const QString& input, const QString& outputFolder) {
    dialogs->inputFiles << input;
    dialogs->outputFolders << outputFolder;
    gui->select_button->click();
    gui->selectoutput_button->click();
    gui->submit_button->click();
    return QTest::qWaitFor([this] { return gui->submit_button->isEnabled(); }, 60000);
  }

  std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
  std::ostringstream out;
  QPointer<QMainWindow> master;
  QelvoGUI* gui = nullptr;  // dies with master
};

}  // namespace qelvo::test
