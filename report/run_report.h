#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_facts.h"
#include "platform/platform.h"
#include "platform/run_error.h"
#include "run/build_settings.h"
#include "run/run_summary.h"
#include "report/run_warnings.h"

namespace qelvo {

/// A file that a run wrote besides the grouped file (the problem list), as its report
/// names it.
struct FurtherFile {
  /// Its key in the JSON report's "files", e.g. "problems".
  std::string key;
  /// Its label in the page's heading, e.g. "Problem list".
  std::string label;
  platform::FileFacts facts;
};

/// What a report says about the run itself, beside its summary. Paths are UTF-8 text.
struct ReportInfo {
  std::string inputPath;
  /// The grouped file; the reports go into its folder.
  std::string outputPath;
  /// The episode file as read and the grouped file as written (GroupingResult's), when
  /// the run took their digests.
  std::optional<platform::FileFacts> input;
  std::optional<platform::FileFacts> grouped;
  /// Further files the run wrote before its report, in the order written.
  std::vector<FurtherFile> furtherFiles;
  /// The run's options as qelvo-group takes them, the episode files left out (runOptions
  /// gives them), e.g. {"-o", "D:\\Out", "--report"}.
  std::vector<std::string> options;
  /// When the run started, ISO 8601 local date and time with the offset from UTC
  /// (localDateTime gives it).
  std::string date;
  std::string version = kVersion;
  /// The run's wall-clock time in seconds.
  double seconds = 0.0;
};

/// The report as JSON (UTF-8, format 1, every key described in docs/report.md).
std::string reportJson(const RunSummary& summary, const std::vector<RunWarning>& warnings, const ReportInfo& info);

/// The report as one self-contained HTML5 page: inline styles and chart, no script and
/// nothing fetched, laid out to print on A4.
std::string reportHtml(const RunSummary& summary, const std::vector<RunWarning>& warnings, const ReportInfo& info);

/// The bars of the report's chart: each class code that occurs in the run with its number
/// of records, in the order of their texts.
std::vector<std::pair<std::string, std::uint64_t>> classCodeBars(const RunSummary& summary);

/// The scale of the report's chart for a highest count `highest`: ticks every `step` records
/// from 0 to `end`. The end is the highest count rounded up to a round number: a multiple of
/// the smallest unit of 1, 2 or 5 times a power of ten that reaches it in at most six units.
/// The step is that unit, or two of them when the end is six.
struct ChartScale {
  std::uint64_t step = 1;
  std::uint64_t end = 1;
};
ChartScale chartScale(std::uint64_t highest);

/// Where the reports of a run go: beside the grouped file, named after the input
/// (reportFileName).
struct ReportPaths {
  std::string html;
  std::string json;
};
ReportPaths reportPathsOf(const ReportInfo& info);

/// Writes both reports to reportPathsOf(info). Each is written to a temporary file beside
/// its destination; the two take their names together (platform::FileSet), or with `set`
/// join that set to take them with its other files. A failure names the report concerned
/// and what to do, and leaves no temporary file and earlier reports as they were.
std::optional<RunError> writeReports(const RunSummary& summary, const std::vector<RunWarning>& warnings,
                                     const ReportInfo& info, platform::FileSet* set = nullptr);

/// The options of qelvo-group that give a run with these choices, in a fixed order: "-o"
/// and the folder when one was chosen (empty: beside the input), then "--report" when the
/// reports are written, then "--problems" when the problem list is.
std::vector<std::string> runOptions(const std::string& outputFolder, bool report, bool problems = false);

/// `when` as ISO 8601 local date and time to the second, with the offset from UTC:
/// "2026-03-05T14:07:09+01:00".
std::string localDateTime(std::chrono::system_clock::time_point when);

}  // namespace qelvo
