#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <iosfwd>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "embed/self_test.h"
#include "gui/completed_run.h"
#include "gui/window_dialogs.h"
#include "run/grouping_run.h"

class QAction;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QModelIndex;
class QMainWindow;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeView;
class QWidget;

namespace qelvo {

class PreviewModel;

/// What performs a run; GroupingRun::perform unless a test wraps it.
using RunPerformer = std::function<Result<GroupingResult>(const RunRequest&)>;

/// What the main window uses besides its top-level window and the debug switch.
struct WindowEnvironment {
  /// Receives the debug lines.
  std::ostream* out = nullptr;
  /// The program's start (wall clock, seconds), for the debug timing line.
  double startTime = 0.0;
  /// The choosers and the message box; the real Qt dialogs when null.
  std::shared_ptr<WindowDialogs> dialogs;
  /// Performs each run; GroupingRun::perform when empty.
  RunPerformer perform;
  /// Checks the installation; runSelfTest over the built-in references when empty.
  std::function<SelfTestOutcome()> selfTest;
};

/// The controller of the main window. It lives as a child of `master` and is destroyed
/// with it; a run under way is then stopped (it writes nothing) and waited for.
///
/// Everything runs on the window's thread except `updateProgress`, the body of the one
/// worker thread per accepted Submit. The worker changes no widget itself: each change is
/// queued to this object, so changes arrive in the order issued and are dropped once the
/// window is gone.
class QelvoGUI final : public QObject {
 public:
  /// Builds the main window on `master` (which is destroyed when closed) and prints
  /// "GUI version" when `debug` is set.
  QelvoGUI(QMainWindow* master, bool debug, WindowEnvironment environment = {});
  ~QelvoGUI() override;

  /// Gives `window` the main window's size, centred on its screen.
  void centreWindow(QWidget* window);
  /// Lets the user choose the input file; empties the preview.
  void selected();
  /// Lets the user choose the output folder (none when cancelled).
  void selectedOutput();
  /// Submit: refuses an input path not ending in ".csv", else starts a run.
  void clicked();
  /// Works out the run's paths from `path` and `outputpath` and starts the worker.
  void grouping();
  /// The worker's body: one run over the given paths, its results queued to the window.
  /// `options` are the run's as its report names them.
  void updateProgress(const std::string& inputPath, const std::string& outputPath, std::vector<std::string> options,
                      std::stop_token stop);
  /// Appends the first rows of a preview copy (at most 1000) to the preview table.
  void treeRefresh(std::vector<PreviewRow> rows);
  /// Opens one more help window.
  void helpitem();
  /// Opens one more window with the report of the last run that completed.
  void runReport();
  /// Runs the self-test and shows its line: in an information box when it passed, in a
  /// warning box when it failed.
  void checkInstallation();
  /// Opens a window with the road of the record in row `index` of the preview: how the run
  /// gave it its class code.
  void showRoad(const QModelIndex& index);

  QMainWindow* master;
  QMenu* filemenu = nullptr;
  QLabel* label = nullptr;
  QPushButton* select_button = nullptr;
  QLineEdit* select_txt = nullptr;
  QPushButton* selectoutput_button = nullptr;
  QLineEdit* selectoutput_txt = nullptr;
  QPushButton* submit_button = nullptr;
  QLineEdit* submit_txt = nullptr;
  QFrame* sep = nullptr;
  QTreeView* tree = nullptr;
  /// The input path taken by the last Submit.
  QString path;
  /// The chosen output folder; empty: the working directory.
  QString outputpath;
  /// The value the progress bar shows.
  int progress_var = 0;
  QProgressBar* progress = nullptr;

 private:
  void buildMenus();
  void buildWidgets();
  void buildPreview(QWidget* central, QGridLayout* grid);
  void setProgress(int percent);
  void setSubmitEnabled(bool enabled);
  void showStatus(const QString& text);
  void finishRun(std::vector<PreviewRow> preview, const QString& outputPath, std::size_t records,
                 const QString& warnings, std::shared_ptr<const CompletedRun> run);
  /// Has `change` carried out on the window's thread, after every change queued before it.
  void post(std::function<void()> change);

  bool debug_;
  WindowEnvironment environment_;
  PreviewModel* previewModel_ = nullptr;
  QAction* submitEntry_ = nullptr;
  QAction* reportEntry_ = nullptr;
  /// The last run that completed: the preview's rows, while it shows any, are its first
  /// records, and "Run report" shows its report. A later run that fails leaves it: its
  /// report, which names its file and time, stays worth reading and saving.
  std::shared_ptr<const CompletedRun> lastRun_;
  std::jthread worker_;
};

}  // namespace qelvo
