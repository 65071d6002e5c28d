/*
 * Builds by hand the run summaries and warnings that the report tests render and compare. The
 * small summary is literal figures for 40 records; the large one computes a count for each class
 * code and then takes over the small one's coded fields and instruments, so a change to those
 * small figures shows in both. The warning texts are written out, not derived: when an id, count
 * or line in a summary changes, the matching text has to be changed by hand.
 */
#include "report_fixture.h"

#include <string>

namespace qelvo::test {

namespace {

// Fills the result by position: missing and invalid have the same type, so swapping them would
// still compile.
CodedFieldSummary coded(std::size_t field, std::vector<std::pair<std::string, std::uint64_t>> valid,
                        std::uint64_t missing, std::uint64_t invalid, std::vector<TextCount> topInvalid) {
  return {field, std::move(valid), missing, invalid, std::move(topInvalid)};
}

InstrumentSummary instrument(std::string name, std::size_t firstField, std::size_t items, std::uint64_t rated,
                             std::uint64_t complete, std::uint64_t invalid, std::vector<TextCount> topInvalid) {
  return {std::move(name), firstField, items, rated, complete, invalid, std::move(topInvalid)};
}

}  // namespace

RunSummary smallSummary() {
  RunSummary s;
  s.records = 40;
  s.emptyLinesSkipped = 1;
  s.shortRecords = 2;
  s.firstRecordLine = 1;
  s.firstRecordKeyCodes = 3;
  // In text order, and adding up to s.records: 3 + 2 + 4 + 1 + 3 + 5 + 6 + 3 + 7 + 2 + 4 = 40.
  for (const auto& [code, n] : std::vector<std::pair<const char*, std::uint64_t>>{
           {"101Z", 3}, {"1121A", 2}, {"1122B", 4}, {"122Z", 1}, {"191Z", 3}, {"211A", 5},
           {"222B1", 6}, {"222B2", 3}, {"233Z", 7}, {"242B2", 2}, {"999Z", 4}}) {
    s.classCodes.emplace_back(ClassCode(code), n);
  }
  // The three reasons split the four "999Z" records above: 2 + 1 + 1.
  s.ungroupedSetting = 2;
  s.ungroupedAgeGroup = 1;
  s.ungroupedBoth = 1;
  // In each row valid, missing and invalid add up to the 40 records, and the listed texts to the
  // invalid count: field 4 has 31 + 3 + 6, of which " 1" is 4 and "1\t" is 2.
  s.codedFields = {
      coded(1, {{"1", 14}, {"3", 23}}, 1, 2, {{"2", 1, 7}, {"S1", 1, 31}}),
      coded(2, {{"1", 3}, {"2", 30}}, 6, 1, {{"yes", 1, 12}}),
      coded(3, {{"1", 7}, {"2", 22}, {"3", 9}}, 0, 2, {{"<b>2</b>", 1, 19}, {"caf\xE9", 1, 25}}),
      coded(4, {{"1", 8}, {"2", 12}, {"3", 7}, {"4", 4}}, 3, 6, {{" 1", 4, 3}, {"1\t", 2, 30}}),
      coded(5, {{"1", 5}, {"2", 10}}, 25, 0, {}),
  };
  // The instruments' fields follow each other without a gap: 6 + 13 = 19, 19 + 12 = 31, 31 + 12 =
  // 43.
  s.instruments = {
      instrument("HoNOSCA", 6, 13, 7, 6, 2, {{"9", 1, 14}, {"x", 1, 15}}),
      instrument("HoNOS", 19, 12, 24, 19, 9, {{"NA", 5, 4}, {"5", 3, 22}, {"\"3\"", 1, 33}}),
      instrument("HoNOS 65+", 31, 12, 9, 7, 2, {{"-", 2, 28}}),
      instrument("LSP-16", 43, 16, 14, 11, 4, {{"4", 3, 17}, {"n/a", 1, 38}}),
  };
  // Counts ids, not the records that hold them, which are 2 + 3 = 5.
  s.repeatedIdCount = 2;
  s.repeatedIds = {{"E1002", 2, {4, 5}}, {"E1017", 3, {18, 19, 40}}};
  return s;
}

std::vector<RunWarning> smallWarnings() {
  return {{"repeatedIds",
           "2 ids are held by more than one record, the first \"E1002\" on lines 4 and 5; check that the extract "
           "holds each episode once"}};
}

RunSummary fullSummary() {
  static const char* const kCodes[] = {
      "101Z",  "102Z",  "103Z",  "111A",  "111B",  "111Z",  "1121A", "1121B", "1121Z", "1122A", "1122B", "1122Z",
      "113A",  "113B",  "113Z",  "121A",  "121B",  "121Z",  "122A",  "122B",  "122Z",  "123A",  "123B",  "123Z",
      "131A",  "131B",  "131Z",  "132A",  "132B",  "132Z",  "133A",  "133B",  "133Z",  "141A",  "141B",  "141Z",
      "142A",  "142B",  "142Z",  "143A",  "143B",  "143Z",  "191Z",  "192Z",  "193Z",  "201Z",  "202Z",  "203Z",
      "211A",  "211B",  "211Z",  "212A",  "212B1", "212B2", "212Z",  "213A",  "213B",  "213Z",  "221A",  "221B",
      "221Z",  "222A",  "222B1", "222B2", "222Z",  "223A",  "223B",  "223Z",  "231A",  "231B",  "231Z",  "232A",
      "232B1", "232B2", "232Z",  "233A",  "233B",  "233Z",  "241A",  "241B",  "241Z",  "242A",  "242B1", "242B2",
      "242Z",  "243A",  "243B",  "243Z",  "291Z",  "292Z",  "293Z",  "999Z",
  };
  RunSummary s;
  std::uint64_t index = 0;
  for (const char* code : kCodes) {
    // Counts of very different sizes, as real extracts have: a few large classes, many small.
    const std::uint64_t n = 1 + (index * 7919) % 97 * ((index % 11 == 0) ? 40 : 3);
    // Evaluated from left to right, so the remainder is multiplied: index 1 gives 62 * 3 + 1 =
    // 187, index 11 gives 3 * 40 + 1 = 121. The added 1 keeps index 0, whose remainder is 0, among
    // the codes that occur.
    s.classCodes.emplace_back(ClassCode(code), n);
    s.records += n;
    ++index;
  }
  // Needs the filled classCodes. The last reason takes what integer division leaves, so the sum
  // holds: 49 gives 24, 12 and 13.
  const std::uint64_t ungrouped = s.countOf("999Z");
  s.ungroupedSetting = ungrouped / 2;
  s.ungroupedAgeGroup = ungrouped / 4;
  s.ungroupedBoth = ungrouped - s.ungroupedSetting - s.ungroupedAgeGroup;
  s.emptyLinesSkipped = 3;
  s.shortRecords = 17;
  s.firstRecordLine = 1;
  s.firstRecordKeyCodes = 0;

  // These figures stay those of 40 records; they do not add up to s.records here.
  const RunSummary small = smallSummary();
  s.codedFields = small.codedFields;
  s.instruments = small.instruments;
  // The longest texts a cell can meet: a long invalid text and five of them.
  s.codedFields[0].topInvalid = {{"Community mental health team (adult), outreach and early intervention", 310, 2},
                                 {"2", 120, 9},
                                 {"inpatient", 55, 14},
                                 {"\xEF\xBB\xBF" "1", 1, 1},
                                 {"setting", 1, 1}};
  // The sum of the five texts above: 310 + 120 + 55 + 1 + 1.
  s.codedFields[0].invalid = 487;
  // More ids than the five listed below, so the count cannot be taken from the list's size.
  s.repeatedIdCount = 61;
  for (int i = 0; i < 5; ++i) {
    s.repeatedIds.push_back({"E" + std::to_string(20400 + 17 * i), 2 + static_cast<std::uint64_t>(i % 3),
                             {static_cast<std::uint64_t>(100 + 40 * i), static_cast<std::uint64_t>(2101 + 40 * i)}});
  }
  return s;
}

std::vector<RunWarning> fullWarnings() {
  // The id and lines are those of the first entry that fullSummary() lists.
  return {{"headerLine",
           "The first record (line 1) holds no valid setting, ageGroup and phase codes: it looks like a header "
           "line, which is graded \"999Z\"; remove it from the extract and run again."},
          {"repeatedIds",
           "61 ids are held by more than one record, the first \"E20400\" on lines 100 and 2101; check that the "
           "extract holds each episode once."}};
}

}  // namespace qelvo::test
