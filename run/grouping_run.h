#pragma once
#include <array>
#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

#include "classification/class_code.h"
#include "run/episode_reader.h"
#include "run/episode_table.h"
#include "run/large_buffer.h"
#include "run/progress_sink.h"
#include "run/run_error.h"

namespace qelvo {

/// The rows that a preview shows at most.
inline constexpr std::size_t kPreviewRows = 1000;

/// One row of the preview copy: the 59 fields as read, a missing value as empty text,
/// then the class code.
using PreviewRow = std::array<std::string, kFieldCount + 1>;

/// What a run returns: the output table (the records as read beside their class codes),
/// and the preview copy when one was asked for.
struct GroupingResult {
  EpisodeTable records;
  Column<ClassCode> qelvov11;
  /// The preview copy's first rows (up to kPreviewRows); empty unless asked for.
  std::vector<PreviewRow> preview;

  /// Number of records of the run.
  [[nodiscard]] std::size_t size() const { return records.size(); }
};

/// What a run takes. Paths are UTF-8 text and stay fixed for the whole run.
struct RunRequest {
  std::string inputPath;
  std::string outputPath;
  ProgressSink* sink = nullptr;
  bool makePreview = false;
  /// When stop is requested the run ends after the stage under way, writing nothing.
  std::stop_token stop;
};

/// The grouping run: 13 stages from reading the episode file to writing the grouped file,
/// each over every record before the next, all on the calling thread. Reports 0 and then
/// one percentage at the end of each stage to the request's sink.
class GroupingRun {
 public:
  static Result<GroupingResult> perform(const RunRequest& request);

  /// Stages 2 to 12 on a file already read: the output table (and the preview copy when
  /// asked for), reporting 15 to 95 to the request's sink. Writes nothing; fails when
  /// stopped, or when the preview's records cannot be read again.
  static Result<GroupingResult> group(EpisodeFile file, const RunRequest& request);
};

}  // namespace qelvo
