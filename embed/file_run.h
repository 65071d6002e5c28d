#pragma once
// One file grouped as qelvo-group groups it, shared by the command line and the embedding
// API, so that both give the same files and the same messages.
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/run_error.h"
#include "run/grouping_run.h"
#include "run/progress_sink.h"
#include "report/run_report.h"
#include "report/run_warnings.h"

namespace qelvo {

/// Where the grouped file of `inputPath` goes: into `outputFolder` when it is not empty,
/// else beside the input.
std::string groupedFilePath(const std::string& inputPath, const std::string& outputFolder);

/// What one file's run needs. Paths are UTF-8 text.
struct FileRunRequest {
  std::string inputPath;
  std::string outputPath;
  /// The folder that was asked for (empty: beside the input). Made, with its parents, when
  /// it does not exist; one that cannot be made is the run's failure.
  std::string outputFolder;
  /// Also write the HTML and JSON reports beside the grouped file.
  bool report = false;
  ProgressSink* sink = nullptr;
  std::stop_token stop;
};

/// What one file's run gave: the run, or the error that ended it.
struct FileRunOutcome {
  /// The run, unless it failed (`failure` then holds why).
  std::optional<GroupingResult> result;
  std::optional<RunError> failure;
  std::vector<RunWarning> warnings;
  /// What the reports say about the run itself (its files, start and time).
  ReportInfo info;
  /// Set when the file was grouped but its reports could not be written.
  std::optional<RunError> reportFailure;
};

/// Groups one file: the run, its warnings and, when asked, its reports.
FileRunOutcome groupOneFile(const FileRunRequest& request);

}  // namespace qelvo
