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
#include "report/problem_list.h"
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
  /// Also write the problem list, <stem>_problems.csv, beside the grouped file (before the
  /// reports, which come last).
  bool problems = false;
  /// Also write the problem workbook, <stem>_problems.xlsx, beside the grouped file (with
  /// or without the CSV list).
  bool problemWorkbook = false;
  ProgressSink* sink = nullptr;
  std::stop_token stop;
};

/// What one file's run gave: the run, or the error that ended it.
struct FileRunOutcome {
  /// The run, unless it failed (`failure` then holds why). A run's files are one set: when
  /// any of them (grouped file, problem list, reports) cannot be written, none is, and
  /// `failure` names the one that failed.
  std::optional<GroupingResult> result;
  std::optional<RunError> failure;
  std::vector<RunWarning> warnings;
  /// What the reports say about the run itself (its files, start and time).
  ReportInfo info;
  /// The problem list, when it was asked for and written.
  std::optional<platform::FileFacts> problemList;
  /// The problem workbook, when it was asked for and written.
  std::optional<platform::FileFacts> problemWorkbook;
};

/// What a run read of its input: enough to tell whether the file still holds those bytes.
struct InputContent {
  std::uint64_t bytes = 0;
  std::uint64_t digest = 0;
};
InputContent inputContentOf(const GroupingResult& run);

/// The problem list of a run that is gone, for the file at `inputPath`, which it read as
/// `content`: the file is read and grouped again, no grouped file is written, and the list
/// goes to `path` as writeProblemList writes it. Fails, naming the file, when it can no longer
/// be read or no longer holds what the run read.
Result<platform::FileFacts> writeProblemListAgain(const std::string& inputPath, const InputContent& content,
                                          const std::string& path);

/// Groups one file: the run, its warnings and, when asked, its problem list and reports,
/// in that order; the files take their names together at the end.
FileRunOutcome groupOneFile(const FileRunRequest& request);

}  // namespace qelvo
