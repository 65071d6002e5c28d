#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "classification/field_quality.h"
#include "classification/grouping_table.h"
#include "episode_file/class_code.h"
#include "episode_file/episode_reader.h"
#include "episode_file/invalid_texts.h"
#include "platform/column_memory.h"
#include "platform/run_error.h"
#include "run/repeated_ids.h"
#include "run/run_summary.h"

namespace qelvo {

/// Counts the class codes of a run, given a block of rows at a time.
class ClassCodeTally {
 public:
  void add(std::span<const ClassCode> codes);
  /// The count of each code that occurs, ordered by the codes' texts; a text that is none
  /// of the 92 class codes is counted too.
  [[nodiscard]] std::vector<std::pair<ClassCode, std::uint64_t>> counts() const;

  /// The slots of the codes' perfect hash (see the definition).
  static constexpr std::size_t kSlots = 256;

 private:
  // Two tables, for even and odd rows, so that a run of one code does not wait on one counter.
  std::array<std::array<std::uint64_t, kSlots>, 2> slots_{};
  std::map<std::string, std::pair<ClassCode, std::uint64_t>, std::less<>> others_;  // rows counted by text
};

/// The count of each code that occurs in `codes` (see ClassCodeTally::counts).
std::vector<std::pair<ClassCode, std::uint64_t>> countEachCode(std::span<const ClassCode> codes);

/// Counts a run's summary at the stages that hold what it needs, each over compact columns
/// the stage has at hand; the texts of invalid codes are those the reader counted.
class SummaryCounter {
 public:
  /// `idKeys` holds the key of each record's id (EpisodeFile::idKeys), `invalidTexts` the
  /// texts of the invalid values (EpisodeFile::invalidTexts).
  SummaryCounter(const ReadFacts& facts, std::size_t records, Column<std::uint64_t> idKeys,
                 InvalidTexts invalidTexts);

  /// Keeps each record's FieldQuality mark and its id key past the stages that last need
  /// them, for takeMarks and takeIdKeys, instead of giving their memory to later columns.
  void keepRecordMarks() { keepRecordMarks_ = true; }

  /// Normalises the codes (normaliseCodes), counting first what they held.
  void countAndNormaliseCodes(GroupingTable& table, ColumnMemory& memory);
  /// Normalises the items (normaliseItems), counting first what they held; then the records
  /// that rated each instrument and the records that hold invalid codes are known.
  void countAndNormaliseItems(GroupingTable& table, ColumnMemory& memory);
  /// After the record measures, while the item counts are there.
  void countCompleteHonosRatings(const GroupingTable& table);
  /// After the LSP-16 measures.
  void countCompleteLsp16Ratings(const GroupingTable& table);
  /// The ids that more than one record holds, as far as their keys tell; the filter over
  /// the keys takes the memory that `memory` offers (see ColumnMemory::lend).
  void findRepeatedIds(ColumnMemory& memory);
  /// Gives the memory of the id keys, which nothing reads after findRepeatedIds, to the next
  /// large column made through `memory` (see ColumnMemory::keep).
  void releaseIdKeys(ColumnMemory& memory);
  /// The class codes of a block of rows from row `first`, just assigned, and the block's
  /// records not grouped, by reason, while its grouping status and normalised fields are
  /// in the processor's cache.
  void countClassCodes(const GroupingTable& table, std::size_t first, std::span<const ClassCode> codes);
  /// After the last block of class codes: their counts into the summary.
  void finishClassCodes();
  /// Reads the records of the repeated ids found again for their texts and lines.
  std::optional<RunError> resolveRepeatedIds(const EpisodeTable& records);

  [[nodiscard]] RunSummary finish();

  /// After keepRecordMarks and the items' normalisation: each record's mark (empty in a build
  /// that counts nothing).
  [[nodiscard]] Column<std::uint8_t> takeMarks() { return std::move(marks_); }
  /// After keepRecordMarks: each record's id key.
  [[nodiscard]] Column<std::uint64_t> takeIdKeys() { return std::move(idKeys_); }

 private:
  /// The most frequent invalid texts of one of the reader's tallies (InvalidTexts::tallyOf).
  std::vector<TextCount> topInvalidTexts(std::size_t tally);

  RunSummary summary_;
  FieldQuality quality_;
  Column<std::uint8_t> marks_;  // each row's FieldQuality mark, until the items are counted
  InvalidTexts invalidTexts_;
  Column<std::uint64_t> idKeys_;
  RepeatedIdSearch repeatedIds_;
  ClassCodeTally classCodes_;
  bool keepRecordMarks_ = false;
};

}  // namespace qelvo
