#pragma once
// The road of one record through a run: what it was read as, what each stage made of it and
// why it got its class code. Worked out by the run's own reader and stage functions on a
// working table of that one record, so that it ends with the code the grouped file gives it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "classification/class_assignment.h"
#include "classification/grouping_row.h"
#include "classification/optional_value.h"
#include "classification/weight_row.h"
#include "classification/weight_table.h"
#include "episode_file/code_columns.h"
#include "episode_file/episode_table.h"
#include "platform/run_error.h"

namespace qelvo {

/// The record that starts on a line of an episode file, or why no record starts there.
struct RecordAtLine {
  std::uint64_t line = 0;
  /// Its position in the table and a copy of it; no record when none starts on the line.
  std::size_t index = 0;
  std::optional<StoredRecord> record;
  /// When no record starts on the line: the file, the line and what to give instead.
  RunError noRecord;
};

/// Finds the record of `records` (read from the file named `file`) that starts on physical
/// line `line` (1-based). Fails when the file cannot be read again.
Result<RecordAtLine> findRecordAtLine(const EpisodeTable& records, const std::string& file, std::uint64_t line);

/// Finds record `index` (0-based, in file order) of `records` (read from the file named
/// `file`) and the physical line it starts on. No record when the table holds no more than
/// `index` records. Fails when the file cannot be read again.
Result<RecordAtLine> findRecordAtIndex(const EpisodeTable& records, const std::string& file, std::size_t index);

/// One field of the record: as read, and for fields 1 to 58 as normalised.
struct FieldExplanation {
  /// The text as read; empty for a missing value.
  std::optional<std::string> asRead;
  /// The normalised code ('0' to '9'); 0 for the id, which is not normalised.
  char normalised = '\0';
  /// The text is not a valid code of the field: normalisation made it "9".
  bool becameNine = false;
};

/// What every stage made of one record, and the class code the run gives it.
struct RecordExplanation {
  std::uint64_t line = 0;
  std::size_t index = 0;  // 0-based position among the file's records
  std::array<FieldExplanation, kFieldCount> fields;
  /// How many fields the record has as the reader counts them (fieldsOfRecord); a record
  /// of fewer than 59 lacks the rest. One field that holds semicolons or tabs is a record of
  /// a file separated by them.
  std::size_t fieldsInRecord = 0;
  bool holdsSemicolon = false;
  bool holdsTab = false;

  // Record measures.
  std::uint8_t groupingStatus = 0;
  std::uint8_t honoscaCount = 0;
  std::uint8_t honosCount = 0;
  std::uint8_t honos65Count = 0;
  OptionalStatus honosComplexityStatus;
  std::uint8_t lsp16ComplexityScore = 0;
  std::uint8_t lsp16ComplexityStatus = 0;

  /// The joined WeightRow, or none (GroupingTable::kNoWeightRow).
  std::uint8_t weightRowIndex = GroupingTable::kNoWeightRow;
  std::optional<WeightRow> weightRow;
  /// When there is none: the names of the keys whose value no row of the weight table has.
  std::string missingKeys;

  /// The HoNOS item vector (which instrument, GroupingTable::kHonoscaVector and its
  /// neighbours, and its values) and the sums made of it.
  std::uint8_t itemVectorSource = 0;
  std::array<std::uint8_t, kItemPositions> itemVector{};
  double weight = 0;
  OptionalDouble honosComplexityScore;

  /// What class assignment read, the four steps it took and the code it gave.
  GroupingRow row;
  ClassCodeSteps steps;
  ClassCode code;
};

/// Explains record `at.index` of a file read as `codes` (the reader's code columns), which
/// `at.record` holds a copy of, by the run's stages on a working table of that one record.
RecordExplanation explainRecord(const CodeColumns& codes, const RecordAtLine& at,
                                const WeightTable& weights = WeightTable::instance());

/// The explanation as text, one line per item, its last line the class code alone.
std::string formatExplanation(const RecordExplanation& explanation);

}  // namespace qelvo
