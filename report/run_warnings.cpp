/*
 * Turns the counters of a finished run into advice in plain words, without looking at the records
 * again. warningsOf tests the summary separately for each warning, so one file can draw several,
 * and they keep the order of the tests. "Most" means strictly more than half, tested as count * 2
 * > total: 3 of 5 is most, 2 of 4 is not. The messages it builds have no closing full stop;
 * RunWarning::sentence adds that and the capital for display.
 */
#include "report/run_warnings.h"

#include <string>

#include "episode_file/colnames.h"

namespace qelvo {

namespace {

std::string plural(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

/// The valid codes of a coded field that the records hold.
std::uint64_t validCount(const CodedFieldSummary& coded) {
  std::uint64_t n = 0;
  for (const auto& [code, count] : coded.valid) n += count;
  return n;
}

// f must not be below kFirstCodedField: the subtraction is unsigned and would wrap to a huge
// index.
const CodedFieldSummary& codedField(const RunSummary& summary, std::size_t f) {
  return summary.codedFields[f - kFirstCodedField];
}

}  // namespace

std::string RunWarning::sentence() const {
  std::string text = message;
  // Changes ASCII a to z alone, so a message that begins with a number, such as "3 of 4 records",
  // keeps its start. An empty message ends up as a lone full stop.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  if (!text.ends_with('.')) text += '.';
  return text;
}

std::vector<RunWarning> warningsOf(const RunSummary& summary) {
  std::vector<RunWarning> warnings;
  const std::uint64_t records = summary.records;

  // Most records of one field, most of those with semicolons or tabs.
  if (records > 0 && summary.singleFieldRecords * 2 > records) {
    // The share is taken of the single-field records, not of all records: with 10 records, 6 of
    // one field and 4 of those with semicolons, 12 > 10 and 8 > 6 both hold. If both separators
    // pass, semicolons are named.
    const bool semicolons = summary.singleFieldWithSemicolon * 2 > summary.singleFieldRecords;
    const bool tabs = summary.singleFieldWithTab * 2 > summary.singleFieldRecords;
    if (semicolons || tabs) {
      const std::string separator = semicolons ? "semicolons" : "tabs";
      warnings.push_back({"separator", "most records have one field and hold " + separator +
                                           ": the file looks separated by " + separator +
                                           ", but the grouper reads commas; save the extract as comma-separated "
                                           "CSV and group it again"});
    }
  }

  // A first line whose keys are no codes while most later records' are.
  if (summary.firstRecordLine == 1 && summary.firstRecordKeyCodes == 0 && records >= 2) {
    // At least 1, because records >= 2 was tested first. The first record has no valid key code,
    // so the counts below come from the later records alone: with 5 records, each of the three
    // fields needs 3 valid codes among the 4 later ones.
    const std::uint64_t later = records - 1;
    bool laterHaveCodes = true;
    for (const std::size_t f : {field::setting, field::ageGroup, field::phase}) {
      laterHaveCodes &= validCount(codedField(summary, f)) * 2 > later;
    }
    if (laterHaveCodes) {
      warnings.push_back({"headerLine",
                          "line 1 looks like a header line: its setting, ageGroup and phase are not codes, while "
                          "most later records' are; it was graded \"999Z\" like a record: remove it from the "
                          "extract and group it again"});
    }
  }

  if (records == 0) {
    warnings.push_back({"noRecords", "the file holds no records, so the grouped file is empty; check that this is "
                                     "the extract you meant to group"});
  }

  const std::uint64_t ungrouped = summary.countOf("999Z");
  if (records > 0 && ungrouped * 2 > records) {
    std::string causes;
    const auto cause = [&causes](std::uint64_t n, std::string_view what) {
      // A cause that never occurred is left out, so counts of 3, 0 and 2 give "setting not
      // recognised in 3, both not recognised in 2".
      if (n == 0) return;
      if (!causes.empty()) causes += ", ";
      causes += std::string(what) + " in " + std::to_string(n);
    };
    cause(summary.ungroupedSetting, "setting not recognised");
    cause(summary.ungroupedAgeGroup, "ageGroup not recognised");
    cause(summary.ungroupedBoth, "both not recognised");
    // The noun follows the total and the verb follows the ungrouped count. One ungrouped record is
    // a majority only of a single record, which reads "1 of 1 record was graded".
    warnings.push_back({"mostlyUngrouped", std::to_string(ungrouped) + " of " + plural(records, "record", "records") +
                                               (ungrouped == 1 ? " was" : " were") + " graded \"999Z\" (" + causes +
                                               "); check the setting and ageGroup fields (fields 2 and 4) of the "
                                               "extract"});
  }

  if (summary.repeatedIdCount > 0 && !summary.repeatedIds.empty()) {
    const RepeatedId& first = summary.repeatedIds.front();
    std::string lines;
    for (std::size_t i = 0; i < first.lines.size() && i < 2; ++i) {
      lines += (i == 0 ? "" : " and ") + std::to_string(first.lines[i]);
    }
    // The id's value, in quotes of the sentence's own whether or not the file quoted it.
    const std::string id = "\"" + first.id + "\"";
    warnings.push_back({"repeatedIds", plural(summary.repeatedIdCount, "id occurs", "ids occur") +
                                           " more than once (the first, " + id + ", on lines " + lines +
                                           "), though an id names one episode; check the extract for repeated "
                                           "records"});
  }
  return warnings;
}

}  // namespace qelvo
