#include "run/grouping_run.h"

#include <algorithm>
#include <new>
#include <span>

#include "classification/class_assignment.h"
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
  report(request, 10);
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
                                                         visitor)) {
    return *failure;
  }
  if (request.fileDigests) {
    result->grouped = platform::factsOfFile(request.outputPath, written.bytes, std::move(written.sha256));
  }
  report(request, 95);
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
  report(request, 15);

  // Stages 3 to 11 work on the working table only. Fresh memory costs more than anything
  // these stages compute, so a column that no later stage reads gives its memory to the
  // next column made (ColumnMemory::keep and lend).
  struct Stage {
    void (*run)(GroupingTable&, ColumnMemory&, const WeightTable&, SummaryCounter&);
    int percent;
  };
  static constexpr Stage kStages[] = {
      {[](GroupingTable& t, ColumnMemory& m, const WeightTable&, SummaryCounter& s) {
         s.countAndNormaliseCodes(t, m);  // counted before normalisation makes every invalid code 9
       },
       20},
      {[](GroupingTable& t, ColumnMemory& m, const WeightTable&, SummaryCounter& s) {
         s.countAndNormaliseItems(t, m);
         computeRecordMeasures(t);
         s.countCompleteHonosRatings(t);
       },
       35},
      // The item counts serve honosComplexityStatus only, which now holds what they tell.
      // Their columns, one byte a row and already touched, become the next columns of one
      // byte a row.
      {[](GroupingTable& t, ColumnMemory& m, const WeightTable&, SummaryCounter& s) {
         t.lsp16ComplexityScore = std::move(t.honoscaCount);
         t.lsp16ComplexityStatus = std::move(t.honosCount);
         computeLsp16Measures(t);
         s.countCompleteLsp16Ratings(t);
         // The LSP-16 items are read by no later stage: the filter that finds repeated ids
         // takes their memory, and once it is done with it, the item vectors.
         t.fields.lend(field::lsp16Item01, kFieldCount - 1, m);
         s.findRepeatedIds(m);
         t.fields.lend(field::lsp16Item01, kFieldCount - 1, m);
       },
       45},
      {[](GroupingTable& t, ColumnMemory&, const WeightTable& w, SummaryCounter&) {
         t.weightRow = std::move(t.honos65Count);
         joinWeights(t, w);
       },
       50},
      {[](GroupingTable& t, ColumnMemory&, const WeightTable&, SummaryCounter&) { gatherItemVectors(t); }, 60},
      // To numbers: from normalisation on, the item codes are held as their whole-number
      // values (CodeColumns), so the gathered vectors have nothing left to convert.
      {[](GroupingTable&, ColumnMemory&, const WeightTable&, SummaryCounter&) {}, 65},
      {[](GroupingTable& t, ColumnMemory& m, const WeightTable& w, SummaryCounter& s) {
         s.releaseIdKeys(m);  // a column of 8 bytes a record, as `weight` is: it takes their memory
         computeWeightedSums(t, w);
         // The items and their vectors are read by no later stage: the scores take the
         // items' memory.
         freeColumn(t.itemVectorSource);
         t.fields.lend(kFirstItemField, kFieldCount - 1, m);
       },
       70},
      {[](GroupingTable& t, ColumnMemory& m, const WeightTable& w, SummaryCounter&) {
         computeComplexityScores(t, w);
         m.keep(t.weight);  // read by no later stage: the class codes take its memory
       },
       90},
  };
  for (const Stage& stage : kStages) {
    if (request.stop.stop_requested()) return stoppedError(request);
    stage.run(table, columns, weights, counter);
    report(request, stage.percent);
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
  report(request, 91);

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
  report(request, 95);
  return result;
}

}  // namespace qelvo
