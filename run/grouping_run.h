#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "classification/grouping_stages.h"
#include "episode_file/class_code.h"
#include "episode_file/episode_reader.h"
#include "episode_file/episode_table.h"
#include "episode_file/episode_writer.h"
#include "platform/column_memory.h"
#include "platform/file_facts.h"
#include "platform/platform.h"
#include "platform/run_error.h"
#include "run/progress_sink.h"
#include "run/run_summary.h"

namespace qelvo {

/// One of the run's stages, with the percentage it reports when it ends.
struct RunStage {
  std::string_view name;
  int percent;
};

/// The run's 13 stages, in order: read and copy, the classification's stages
/// (kGroupingStages), then class codes, assemble output and write file.
inline constexpr std::array<RunStage, 13> kRunStages{{
    {"read", 10},
    {"copy", 15},
    {kGroupingStages[0].name, 20},
    {kGroupingStages[1].name, 35},
    {kGroupingStages[2].name, 45},
    {kGroupingStages[3].name, 50},
    {kGroupingStages[4].name, 60},
    {kGroupingStages[5].name, 65},
    {kGroupingStages[6].name, 70},
    {kGroupingStages[7].name, 90},
    {"class codes", 91},
    {"assemble output", 95},
    {"write file", 95},
}};
/// Where the classification's stages stand among the run's.
inline constexpr std::size_t kFirstGroupingStage = 2;
static_assert(kGroupingStages.size() == 8, "kRunStages names each of the classification's stages");

/// The rows that a preview shows at most.
inline constexpr std::size_t kPreviewRows = 1000;

/// One row of the preview copy: the 59 fields as read, a missing value as empty text,
/// then the class code.
using PreviewRow = std::array<std::string, kFieldCount + 1>;

/// What a run keeps of every record, when asked (RunRequest::keepRecordMarks), so that a
/// problem list needs to look again only at the records that have a problem.
struct RecordMarks {
  /// Each record's FieldQuality mark: which instruments it rated, and whether it holds a
  /// value that no rule of its field accepts (FieldQuality::kInvalidMark).
  Column<std::uint8_t> quality;
  /// The key of each record's id (idKey of its value), as the reader took it.
  Column<std::uint64_t> idKeys;
  /// The lines on which the first and the last record start (1-based; 0 without records).
  /// When they are as far apart as the records, every record starts on the line after the
  /// one before, so that record i starts on line firstLine + i.
  std::uint64_t firstLine = 0;
  std::uint64_t lastLine = 0;
};

/// What a run returns: the output table (the records as read beside their class codes),
/// and the preview copy when one was asked for.
struct GroupingResult {
  /// The memory of the run's columns; it goes after them.
  std::unique_ptr<ColumnMemory> memory;
  EpisodeTable records;
  Column<ClassCode> qelvov11;
  /// The preview copy's first rows (up to kPreviewRows); empty unless asked for.
  std::vector<PreviewRow> preview;
  /// What the run saw: counts of records, codes and field quality.
  RunSummary summary;
  /// The episode file as read and the grouped file as written, when their digests were
  /// asked for (RunRequest::fileDigests).
  std::optional<platform::FileFacts> input;
  std::optional<platform::FileFacts> grouped;
  /// The records' marks, when they were asked for; their columns come from `memory`.
  std::optional<RecordMarks> marks;

  /// Number of records of the run.
  [[nodiscard]] std::size_t size() const { return records.size(); }
};

/// What a run takes. Paths are UTF-8 text and stay fixed for the whole run.
struct RunRequest {
  std::string inputPath;
  std::string outputPath;
  ProgressSink* sink = nullptr;
  bool makePreview = false;
  /// Take the SHA-256 of the episode file as it is read and of the grouped file as it is
  /// written, each on a thread of its own, and give them with the files' facts.
  bool fileDigests = false;
  /// Keep what a problem list needs of every record (GroupingResult::marks): 9 bytes a record.
  bool keepRecordMarks = false;
  /// Called once the records are grouped, just before the grouped file is written: what to
  /// show every record to as the writer passes it (see RecordVisitor), or nullptr. What it
  /// returns must stay until the run returns, and may keep `result` only until its end().
  std::function<RecordVisitor*(const GroupingResult& result)> visitWhileWriting;
  /// When stop is requested the run ends after the stage under way, writing nothing.
  std::stop_token stop;
  /// When given, the grouped file joins this set complete, and takes its name only with the
  /// set's other files (FileSet::commit), which the caller does.
  platform::FileSet* files = nullptr;
};

/// The grouping run: 13 stages from reading the episode file to writing the grouped file,
/// each over every record before the next, all on the calling thread. Reports 0 and then
/// one percentage at the end of each stage to the request's sink.
class GroupingRun {
 public:
  static Result<GroupingResult> perform(const RunRequest& request);

  /// Stages 2 to 12 on a file already read: the output table (and the preview copy when
  /// asked for), reporting 15 to 95 to the request's sink. The columns come from `memory`,
  /// which the file's code columns should come from too (a new one when none is given).
  /// Writes nothing; fails when stopped, or when the preview's records cannot be read again.
  static Result<GroupingResult> group(EpisodeFile file, const RunRequest& request,
                                      std::unique_ptr<ColumnMemory> memory = nullptr);
};

}  // namespace qelvo
