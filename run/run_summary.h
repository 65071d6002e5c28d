#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "episode_file/class_code.h"

namespace qelvo {

/// A text of the episode file with how often it occurs and the physical line (1-based) of
/// the record where it occurs first.
struct TextCount {
  std::string text;
  std::uint64_t count = 0;
  std::uint64_t firstLine = 0;
};

/// What the records held in one coded field (setting, assessmentonly, ageGroup, phase,
/// mhls), before normalisation.
struct CodedFieldSummary {
  /// Index of the field in colnames.
  std::size_t field = 0;
  /// Each valid code of the field, in code order, with the number of records that hold it
  /// (codes that no record holds included, with 0).
  std::vector<std::pair<std::string, std::uint64_t>> valid;
  std::uint64_t missing = 0;  // empty, or absent from a short record
  std::uint64_t invalid = 0;  // any other text; graded as "9"
  /// The most frequent invalid texts, most frequent first (at most 5).
  std::vector<TextCount> topInvalid;
};

/// What the records held in the items of one instrument.
struct InstrumentSummary {
  std::string name;  // "HoNOSCA", "HoNOS", "HoNOS 65+", "LSP-16"
  std::size_t firstField = 0;
  std::size_t items = 0;
  /// Records with at least one of the instrument's items not missing.
  std::uint64_t rated = 0;
  /// Of those, the records with every item valid.
  std::uint64_t complete = 0;
  /// Item values that are neither missing nor valid (graded as "9"), over all records.
  std::uint64_t invalid = 0;
  /// The most frequent invalid item texts, most frequent first (at most 5).
  std::vector<TextCount> topInvalid;
};

/// An id that more than one record holds, with the lines of its records (the first few).
/// The id is the field's value as a CSV reader gives it: "E7" and E7 are one id, E7.
struct RepeatedId {
  std::string id;
  std::uint64_t count = 0;
  std::vector<std::uint64_t> lines;
};

/// What a run saw, counted while it groups: records, codes and the quality of every coded
/// and item field. It changes nothing of the grouped file.
struct RunSummary {
  std::uint64_t records = 0;
  std::uint64_t emptyLinesSkipped = 0;
  std::uint64_t shortRecords = 0;  // fewer than 59 fields

  /// Records of a single field, and how many of them hold a semicolon or a tab: the marks
  /// of a file separated by something other than commas.
  std::uint64_t singleFieldRecords = 0;
  std::uint64_t singleFieldWithSemicolon = 0;
  std::uint64_t singleFieldWithTab = 0;

  /// The line the first record starts on (0 without records), and how many of its setting,
  /// ageGroup and phase are exactly a valid code (0 to 3).
  std::uint64_t firstRecordLine = 0;
  int firstRecordKeyCodes = 0;

  /// Each class code that occurs with its count, in text order.
  std::vector<std::pair<ClassCode, std::uint64_t>> classCodes;
  /// The records graded "999Z", by reason.
  std::uint64_t ungroupedSetting = 0;   // setting not recognised, age group recognised
  std::uint64_t ungroupedAgeGroup = 0;  // age group not recognised, setting recognised
  std::uint64_t ungroupedBoth = 0;      // neither recognised

  std::array<CodedFieldSummary, 5> codedFields;
  std::array<InstrumentSummary, 4> instruments;
  /// Whether the invalid texts listed above were counted over every record that holds
  /// one; when false, they come from the first such records only (the counts of invalid
  /// values themselves are always of every record).
  bool invalidTextsComplete = true;

  /// Ids (field `id`, the episode's unique id) held by more than one record: how many such
  /// ids there are, and the first few of them in file order.
  std::uint64_t repeatedIdCount = 0;
  std::vector<RepeatedId> repeatedIds;

  /// The number of records graded with `code` (0 when none was).
  [[nodiscard]] std::uint64_t countOf(std::string_view code) const {
    for (const auto& [c, n] : classCodes) {
      if (c == code) return n;
    }
    return 0;
  }
  [[nodiscard]] std::uint64_t ungrouped() const { return ungroupedSetting + ungroupedAgeGroup + ungroupedBoth; }
};

/// How many examples the summary keeps of each kind: invalid texts per field or
/// instrument, repeated ids, lines per repeated id.
inline constexpr std::size_t kSummaryExamples = 5;

}  // namespace qelvo
