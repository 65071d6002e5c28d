#pragma once
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "gui/class_code_chart.h"
#include "gui/completed_run.h"
#include "gui/window_dialogs.h"

class QLabel;
class QPushButton;
class QTextBrowser;

namespace qelvo {

/// The report of a completed run in a window of its own: the page that reportHtml writes
/// (the one `qelvo-group --report` writes), its chart drawn by the toolkit, and a button
/// that saves the page.
class ReportWindow final : public QWidget {
  Q_OBJECT

 public:
  /// A window of its own, a child of `parent` that closes with it and is destroyed when
  /// closed.
  ReportWindow(std::shared_ptr<const CompletedRun> run, std::shared_ptr<WindowDialogs> dialogs, QWidget* parent);

  /// The run the report is of.
  [[nodiscard]] const CompletedRun& run() const { return *run_; }
  /// The page as reportHtml writes it: what "Save as HTML…" saves, byte for byte.
  [[nodiscard]] const std::string& html() const { return html_; }
  /// The chart the page shows; none for a file without records, whose page has none.
  [[nodiscard]] const std::optional<ClassCodeChart>& chart() const { return chart_; }

  /// Asks for a file, beside the grouped file as `qelvo-group --report` names it at first,
  /// and writes the page to it whole or not at all; a failure is shown in a box.
  void saveAsHtml();
  /// Asks for a file, beside the grouped file as `qelvo-group --problems` names it at first,
  /// and writes the run's problem list to it, reading and grouping the input again; a failure,
  /// a file that has changed since the run among them, is shown in a box.
  void saveProblemList();

  QTextBrowser* browser = nullptr;
  QPushButton* saveButton = nullptr;
  QPushButton* problemsButton = nullptr;
  QPushButton* closeButton = nullptr;
  /// Where the page or the problem list was last saved.
  QLabel* savedLabel = nullptr;

 private:
  std::shared_ptr<const CompletedRun> run_;
  std::shared_ptr<WindowDialogs> dialogs_;
  std::string html_;
  std::optional<ClassCodeChart> chart_;
};

/// The address under which the report window's page finds its chart.
inline constexpr const char* kChartImageUrl = "qelvo-report:class-code-chart";

}  // namespace qelvo
