#include "run/grouping_run.h"

#include <algorithm>
#include <new>
#include <span>

#include "classification/class_assignment.h"
#include "classification/grouping_stages.h"
#include "classification/record_measures.h"
#include "classification/weight_table.h"
#include "episode_file/episode_reader.h"
#include "episode_file/episode_writer.h"
#include "classification/grouping_table.h"
#include "run/summary_counter.h"

namespace qelvo {

namespace {

/// The preview copy's first rows: fields as read (missing as empty text), then the code.
Result<std::vector<PreviewRow>> previewRows(const EpisodeTable& records, const Column<ClassCode>& codes) {
  const std::size_t rows = std::min(records.size(), kPreviewRows);
  std::vector<PreviewRow> preview(rows);
  std::string scratch;
  EpisodeTable::Walk walk = records.walk();
  for (std::size_t i = 0; i < rows; ++i) {
    const std::optional<EpisodeRecord> record = walk.next();
    if (!record) return walk.failure();
    const RecordFields fields = record->fields(scratch);
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      if (fields[f]) preview[i][f].assign(*fields[f]);
    }
    preview[i][kFieldCount].assign(codes[i].view());
  }
  return preview;
}

/// The percentage that stage `index` of kRunStages ends at.
constexpr int percentAfter(std::size_t index) { return kRunStages[index].percent; }

/// What the run does beside the classification's stages: its summary counted from the
/// columns each stage has at hand, and the memory of every column that no later stage reads
/// handed on to the next column made, since fresh memory costs more than anything these
/// stages compute (ColumnMemory::keep and lend).
class RunCompanion final : public StageCompanion {
 public:
  RunCompanion(SummaryCounter& counter, ColumnMemory& memory) : counter_(counter), memory_(memory) {}

  bool normalise(GroupingStage stage, GroupingTable& table) override {
    switch (stage) {
      case GroupingStage::kNormaliseCodes:
        counter_.countAndNormaliseCodes(table, memory_);  // counted before every invalid code becomes 9
        return true;
      case GroupingStage::kNormaliseItems:
        counter_.countAndNormaliseItems(table, memory_);
        return true;
      default:
        return false;
    }
  }

  void before(GroupingStage stage, GroupingTable& table) override {
    switch (stage) {
      case GroupingStage::kLsp16Measures:
        // The item counts serve honosComplexityStatus only, which now holds what they tell.
        // Their columns, one byte a row and already touched, become the LSP-16 measures.
        table.lsp16ComplexityScore = std::move(table.honoscaCount);
        table.lsp16ComplexityStatus = std::move(table.honosCount);
        break;
      case GroupingStage::kJoinWeights:
        table.weightRow = std::move(table.honos65Count);
        break;
      case GroupingStage::kWeightedSums:
        counter_.releaseIdKeys(memory_);  // a column of 8 bytes a record, as `weight` is: it takes their memory
        break;
      default:
        break;
    }
  }

  void after(GroupingStage stage, GroupingTable& table) override {
    switch (stage) {
      case GroupingStage::kNormaliseItems:
        counter_.countCompleteHonosRatings(table);  // while the item counts are there
        break;
      case GroupingStage::kLsp16Measures:
        counter_.countCompleteLsp16Ratings(table);
        // The LSP-16 items are read by no later stage: the filter that finds repeated ids
        // takes their memory, and once it is done with it, the item vectors.
        table.fields.lend(field::lsp16Item01, kFieldCount - 1, memory_);
        counter_.findRepeatedIds(memory_);
        table.fields.lend(field::lsp16Item01, kFieldCount - 1, memory_);
        break;
      case GroupingStage::kWeightedSums:
        // The items and their vectors are read by no later stage: the scores take the
        // items' memory.
        freeColumn(table.itemVectorSource);
        table.fields.lend(kFirstItemField, kFieldCount - 1, memory_);
        break;
      case GroupingStage::kComplexityScores:
        memory_.keep(table.weight);  // read by no later stage: the class codes take its memory
        break;
      default:
        break;
    }
  }

 private:
  SummaryCounter& counter_;
  ColumnMemory& memory_;
};

RunError stoppedError(const RunRequest& request) {
  return RunError{request.inputPath, 0, "the run was stopped before the grouped file was written"};
}

void report(const RunRequest& request, int percent) {
  if (request.sink != nullptr) request.sink->report(percent);
}

/// Stages 1 to 13, reporting as they go.
Result<GroupingResult> performStages(const RunRequest& request) {
  report(request, 0);
  // The memory of the run's columns, from the code columns that reading fills to the
  // writer's block; it goes with the result.
  auto memory = std::make_unique<ColumnMemory>();
  // 1. read
  Result<EpisodeFile> file =
      readEpisodeFile(request.inputPath, EpisodeSource::kFileBlockSize, *memory, request.fileDigests);
  if (!file) return file.error();
  std::optional<platform::FileFacts> input;
  if (request.fileDigests) input = platform::factsOfFile(request.inputPath, file->bytesHashed, file->sha256);
  report(request, percentAfter(0));
  if (request.stop.stop_requested()) return stoppedError(request);

  Result<GroupingResult> result = GroupingRun::group(std::move(file.value()), request, std::move(memory));
  if (!result) return result;
  result->input = std::move(input);

  // 13. write file
  if (request.stop.stop_requested()) return stoppedError(request);
  platform::FileFacts written;
  RecordVisitor* const visitor = request.visitWhileWriting ? request.visitWhileWriting(result.value()) : nullptr;
  if (std::optional<RunError> failure = writeGroupedFile(result->records, result->qelvov11, request.outputPath,
                                                         *result->memory, request.fileDigests ? &written : nullptr,
                                                         visitor, request.files)) {
    return *failure;
  }
  if (request.fileDigests) result->grouped = std::move(written);
  report(request, percentAfter(12));
  return result;
}

}  // namespace

Result<GroupingResult> GroupingRun::perform(const RunRequest& request) {
  // Memory is the one limit on the number of records; running out of it fails the run like
  // any other fault instead of ending the program.
  try {
    return performStages(request);
  } catch (const std::bad_alloc&) {
    return RunError{request.inputPath, 0, "there is not enough memory to group this file; close other programs "
                                          "or split the file into smaller files, then run again"};
  }
}

Result<GroupingResult> GroupingRun::group(EpisodeFile file, const RunRequest& request,
                                          std::unique_ptr<ColumnMemory> memory) {
  const WeightTable& weights = WeightTable::instance();
  GroupingResult result;
  result.memory = memory ? std::move(memory) : std::make_unique<ColumnMemory>();
  ColumnMemory& columns = *result.memory;

  // 2. copy: the working table takes the code form of every record's fields.
  result.records = std::move(file.records);
  GroupingTable table(columns);
  table.fields = std::move(file.codes);
  // The summary is counted on the way, from the columns each stage has at hand.
  SummaryCounter counter(file.facts, result.records.size(), std::move(file.idKeys), std::move(file.invalidTexts));
  if (request.keepRecordMarks) counter.keepRecordMarks();
  report(request, percentAfter(1));

  // 3 to 10: the classification's stages, with the run's own work beside them (RunCompanion).
  RunCompanion companion(counter, columns);
  for (std::size_t i = 0; i < kGroupingStages.size(); ++i) {
    if (request.stop.stop_requested()) return stoppedError(request);
    performStage(kGroupingStages[i].stage, table, weights, &companion);
    report(request, percentAfter(kFirstGroupingStage + i));
  }

  // 11. class codes
  if (request.stop.stop_requested()) return stoppedError(request);
  // A block of codes at a time, counted while it is in the processor's cache.
  result.qelvov11 = Column<ClassCode>(table.memory());
  result.qelvov11.reserve(table.size());
  constexpr std::size_t kCodeBlock = 16384;
  for (std::size_t first = 0; first < table.size(); first += kCodeBlock) {
    const std::size_t count = std::min(kCodeBlock, table.size() - first);
    appendClassCodes(table, weights, first, count, result.qelvov11);
    counter.countClassCodes(table, first, std::span<const ClassCode>(result.qelvov11).subspan(first, count));
  }
  counter.finishClassCodes();
  // The working table is done with: free it before writing, the memory of one of its own
  // columns kept for the writer's block. Its columns go before the code columns that lent
  // them memory (the table's members go in reverse order).
  columns.keep(table.groupingStatus);
  { const GroupingTable done = std::move(table); }
  report(request, percentAfter(10));

  // 12. assemble output: the codes stand beside the records by position.
  if (std::optional<RunError> failure = counter.resolveRepeatedIds(result.records)) return *failure;
  result.summary = counter.finish();
  if (request.keepRecordMarks) {
    RecordMarks marks{counter.takeMarks(), counter.takeIdKeys(), file.facts.firstRecordLine,
                      file.facts.lastRecordLine};
    // A build that counts nothing has no marks to keep.
    if (marks.quality.size() == result.size() && marks.idKeys.size() == result.size()) {
      result.marks = std::move(marks);
    }
  }
  if (request.makePreview) {
    Result<std::vector<PreviewRow>> preview = previewRows(result.records, result.qelvov11);
    if (!preview) return preview.error();
    result.preview = std::move(preview.value());
  }
  report(request, percentAfter(11));
  return result;
}

}  // namespace qelvo
