/*
 * Checks which class code a record gets, at three depths. Lines of episode text go through the
 * reader, normalisation and the stages; single rows with chosen scores, thresholds and statuses go
 * straight to the assignment; and a table crossing the input values goes through the stages to
 * show which codes can arise at all. The first depth uses the codes as the file holds them, the
 * second the normalised ones, so setting 2 is written 3 in the first and 2 in the second.
 */
#include "classification/class_assignment.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "staged_table.h"
#include "support/episode_line.h"

namespace qelvo {
namespace {

using test::EpisodeLine;

// Records as they stand in the file, through the reader, normalisation and every stage.
TEST(ClassAssignment, FromFileValues) {
  struct Case {
    const char* name;
    EpisodeLine line;
    const char* code;
  };
  // Base records for setting 1 and age group 2, in phase 1, where the code takes an mhls digit,
  // and in phase 2, where it takes none. The cases change copies of them, so no case affects
  // another.
  const EpisodeLine s112 = EpisodeLine().setting("1").phase("1").ageGroup("2");
  const EpisodeLine s122 = EpisodeLine().setting("1").phase("2").ageGroup("2");
  // In the first case setting 3 gives digit 2, and phase 2 and age group 2 give 22. Items of 1
  // stay below the threshold, hence B, and the complete LSP-16 rating reaches its own, hence 1:
  // 222B1. The mhls value leaves no digit there. Two HoNOSCA cases fix the rounding: the weighted
  // sum of thirteen items is slightly under the plain one, so items of 2 give 25.99884, not 26,
  // and miss the threshold of 26 (B), while items of 3 give 38.99826 and reach it (A).
  const Case cases[] = {
      {"the road of record 1001",
       EpisodeLine().id("1001").setting("3").phase("2").ageGroup("2").mhls("1").honos("1").lsp16("3"), "222B1"},
      {"assessment only before the phase", EpisodeLine().assessmentonly("1").setting("1").ageGroup("3").phase(""),
       "103Z"},
      {"assessment only takes no mhls digit", EpisodeLine(s112).assessmentonly("1").mhls("1").honos("4"), "102Z"},
      {"mhls empty", EpisodeLine(s112).mhls("").honos("4"), "1122A"},
      {"mhls 3", EpisodeLine(s112).mhls("3").honos("4"), "1122A"},
      {"mhls 1", EpisodeLine(s112).mhls("1").honos("4"), "1121A"},
      {"mhls empty, all items 0", EpisodeLine(s112).mhls("").honos("0"), "1122B"},
      {"mhls empty, one item empty", EpisodeLine(s112).mhls("").honos("4").honosItem(7, ""), "1122Z"},
      {"score equal to the threshold",
       EpisodeLine().setting("1").phase("1").ageGroup("1").honosca(
           {"4", "4", "4", "4", "1", "0", "0", "0", "0", "0", "0", "0", "0"}),
       "111A"},
      {"score one below the threshold",
       EpisodeLine().setting("1").phase("1").ageGroup("1").honosca(
           {"4", "4", "4", "4", "0", "0", "0", "0", "0", "0", "0", "0", "0"}),
       "111B"},
      {"exact sum 15 on threshold 15",
       EpisodeLine().setting("1").phase("1").ageGroup("3").honos65(
           {"2", "2", "1", "3", "0", "0", "0", "2", "3", "0", "1", "1"}),
       "113A"},
      {"25.99884 stays below 26", EpisodeLine().setting("3").phase("1").ageGroup("1").honosca("2"), "211B"},
      {"38.99826 reaches 26", EpisodeLine().setting("3").phase("1").ageGroup("1").honosca("3"), "211A"},
      {"incomplete LSP-16 gives 2 whatever its score",
       EpisodeLine().setting("3").phase("3").ageGroup("2").honos("0").lsp16("3").lsp16Item(9, ""), "232B2"},
      {"LSP-16 score equal to its threshold",
       EpisodeLine().setting("3").phase("2").ageGroup("2").honos("0").lsp16("1").lsp16(
           {"0", "0", "0", "0"}),
       "222B1"},
      {"LSP-16 score one below its threshold",
       EpisodeLine().setting("3").phase("2").ageGroup("2").honos("0").lsp16("1").lsp16(
           {"0", "0", "0", "0", "0"}),
       "222B2"},
      {"score 12 below 16, LSP-16 16 reaches 13",
       EpisodeLine().setting("3").phase("4").ageGroup("2").honos("1").lsp16("1"), "242B1"},
      {"no LSP-16 digit behind A", EpisodeLine().setting("3").phase("1").ageGroup("2").honos("2").lsp16("3"), "212A"},
      {"no LSP-16 digit behind Z",
       EpisodeLine().setting("3").phase("1").ageGroup("2").honos("2").honosItem(12, "").lsp16("3"), "212Z"},
      {"LSP-16 digit only in age group 2, not 1",
       EpisodeLine().setting("3").phase("1").ageGroup("1").honosca("0").lsp16("3"), "211B"},
      {"LSP-16 digit only in age group 2, not 3",
       EpisodeLine().setting("3").phase("1").ageGroup("3").honos65("0").lsp16("3"), "213B"},
      {"setting 2 in the file", EpisodeLine().setting("2").phase("1").ageGroup("2").honos("4"), "999Z"},
      {"setting 2 in the file, assessment only", EpisodeLine().setting("2").assessmentonly("1").ageGroup("2"), "999Z"},
      {"age group empty", EpisodeLine().setting("1").phase("1").ageGroup("").honos65("4"), "999Z"},
      {"age group 0", EpisodeLine().setting("1").phase("1").ageGroup("0").honos65("4"), "999Z"},
      {"age group 4", EpisodeLine().setting("1").phase("1").ageGroup("4").honos65("4"), "999Z"},
      {"phase empty", EpisodeLine().setting("1").phase("").ageGroup("2").mhls("1").honos("4"), "192Z"},
      {"phase 0", EpisodeLine().setting("1").phase("0").ageGroup("2").mhls("1").honos("4"), "192Z"},
      {"phase 5", EpisodeLine().setting("1").phase("5").ageGroup("2").mhls("1").honos("4"), "192Z"},
      {"assessment-only flag empty",
       EpisodeLine(s112).assessmentonly("").mhls("1").honos("2").honosItem(3, ""), "1121Z"},
      {"assessment-only flag 0", EpisodeLine(s112).assessmentonly("0").mhls("2").honos("2"), "1122A"},
      {"no mhls digit outside phase 1, A", EpisodeLine(s122).mhls("1").honos("4"), "122A"},
      {"no mhls digit outside phase 1, B", EpisodeLine(s122).mhls("1").honos("0"), "122B"},
      {"no mhls digit outside phase 1, Z", EpisodeLine(s122).mhls("1").honos("0").honosItem(1, "5"), "122Z"},
      {"a header line", EpisodeLine().id("id").setting("setting").assessmentonly("assessmentonly"), "999Z"},
  };
  // The cases form one file, a line each, so a code belongs to the case at the same position. The
  // header line is read as a record like the others; its setting is no code, so it ends as 999Z.
  std::string content;
  for (const Case& c : cases) content += c.line.text() + "\n";
  const std::vector<std::string> codes = test::classCodes(content);
  // Stops here if a record was lost or split, since the loop below indexes both lists by the same
  // position.
  ASSERT_EQ(codes.size(), std::size(cases));
  for (std::size_t r = 0; r < codes.size(); ++r) EXPECT_EQ(codes[r], cases[r].code) << cases[r].name;
}

// A normalised row that passes each check before the comparisons: not assessment only, groupable,
// both ratings complete. Its score of 0 lies below the threshold of 12, so unchanged it leads to
// complexity B. The LSP-16 threshold is not set here; a row whose code takes an LSP-16 digit must
// set it, as r232 does.
GroupingRow completeRow(char setting, char phase, char ageGroup) {
  GroupingRow row;
  row.assessmentonly = '2';
  row.setting = setting;
  row.phase = phase;
  row.ageGroup = ageGroup;
  row.mhls = '1';
  row.groupingStatus = 0;
  row.honosComplexityStatus = 0;
  row.lsp16ComplexityScore = 0;
  row.lsp16ComplexityStatus = 0;
  row.honosComplexityScore = 0.0;
  row.honosComplexityThreshold = 12.0;
  return row;
}

// The comparisons of the four steps, on rows given value by value, missing values included.
TEST(ClassAssignment, ComparisonsAndMissingValues) {
  struct Case {
    const char* name;
    GroupingRow row;
    const char* code;
  };
  // Takes the row by value and returns the changed copy, so the shared base rows stay as they are.
  auto with = [](GroupingRow row, auto change) {
    change(row);
    return row;
  };
  const GroupingRow r121 = completeRow('1', '2', '1');
  // Score 0 against 18 gives B, and LSP-16 score 15 against 15 gives digit 1, because reaching the
  // threshold is enough: 232B1. One point less, 14, gives 232B2.
  const GroupingRow r232 = [] {
    GroupingRow row = completeRow('2', '3', '2');
    row.honosComplexityThreshold = 18.0;
    row.lsp16ComplexityThreshold = 15.0;
    row.lsp16ComplexityScore = 15;
    return row;
  }();
  // A missing score or threshold counts as not reached and gives B, but a missing status gives Z
  // like an incomplete rating, so the status is decided before the score. For LSP-16 an incomplete
  // rating and a missing threshold both end in digit 2, as there is no Z for it. An mhls of 9
  // gives digit 2, the digit for anything other than 1.
  const Case cases[] = {
      {"score equal to threshold", with(r121, [](GroupingRow& r) { r.honosComplexityScore = 12.0; }), "121A"},
      {"score just below", with(r121, [](GroupingRow& r) { r.honosComplexityScore = 11.99999; }), "121B"},
      {"score missing", with(r121, [](GroupingRow& r) { r.honosComplexityScore = OptionalDouble(); }), "121B"},
      {"threshold missing",
       with(r121, [](GroupingRow& r) {
         // 40 is well above the 12 of the base row, so the B comes from the missing threshold
         // alone.
         r.honosComplexityScore = 40.0;
         r.honosComplexityThreshold = OptionalDouble();
       }),
       "121B"},
      {"status missing", with(r121, [](GroupingRow& r) { r.honosComplexityStatus = OptionalStatus(); }), "121Z"},
      {"status 9 with a valid phase", with(r121, [](GroupingRow& r) { r.honosComplexityStatus = 9; }), "121Z"},
      {"status 1", with(r121, [](GroupingRow& r) { r.honosComplexityStatus = 1; }), "121Z"},
      {"phase 9", with(r121, [](GroupingRow& r) { r.phase = '9'; }), "191Z"},
      {"assessment only ignores the phase",
       with(r121, [](GroupingRow& r) {
         // Both special cases hold at once: assessment only must win and give 101Z, not the 191Z
         // of an unrecognised phase.
         r.assessmentonly = '1';
         r.phase = '9';
       }),
       "101Z"},
      {"assessment-only flag 9", with(r121, [](GroupingRow& r) { r.assessmentonly = '9'; }), "121B"},
      {"grouping status 1", with(r121, [](GroupingRow& r) { r.groupingStatus = 1; }), "999Z"},
      {"grouping status 2", with(r121, [](GroupingRow& r) { r.groupingStatus = 2; }), "999Z"},
      {"LSP-16 score equal to threshold", r232, "232B1"},
      {"LSP-16 score below", with(r232, [](GroupingRow& r) { r.lsp16ComplexityScore = 14; }), "232B2"},
      {"LSP-16 incomplete", with(r232, [](GroupingRow& r) { r.lsp16ComplexityStatus = 1; }), "232B2"},
      {"LSP-16 threshold missing",
       with(r232, [](GroupingRow& r) { r.lsp16ComplexityThreshold = OptionalDouble(); }), "232B2"},
      {"mhls 9", with(completeRow('1', '1', '2'), [](GroupingRow& r) { r.mhls = '9'; }), "1122B"},
      {"mhls 1", completeRow('1', '1', '2'), "1121B"},
  };
  for (const Case& c : cases) EXPECT_EQ(qelvoV1Code(c.row).view(), c.code) << c.name;
}

// Every value that can reach class assignment, each test on both sides of its threshold:
// exactly the 92 codes arise.
TEST(ClassAssignment, ProducesExactlyTheNinetyTwoCodes) {
  // Setting 1, phase 1, age group 2 has no plain 112 codes, because there the mhls digit always
  // follows: 1121 or 1122. In the same way setting 2 with age group 2 has no plain B codes, since
  // B is split into B1 and B2. The groups add up to 1 + 6 + 6 + 23 + 23 + 19 + 6 + 8 = 92.
  const std::set<std::string> expected = {
      "999Z",
      "101Z",  "102Z",  "103Z",  "201Z",  "202Z",  "203Z",
      "191Z",  "192Z",  "193Z",  "291Z",  "292Z",  "293Z",
      "111Z",  "113Z",  "121Z",  "122Z",  "123Z",  "131Z",  "132Z",  "133Z",  "141Z",  "142Z",
      "143Z",  "211Z",  "212Z",  "213Z",  "221Z",  "222Z",  "223Z",  "231Z",  "232Z",  "233Z",
      "241Z",  "242Z",  "243Z",
      "111A",  "113A",  "121A",  "122A",  "123A",  "131A",  "132A",  "133A",  "141A",  "142A",
      "143A",  "211A",  "212A",  "213A",  "221A",  "222A",  "223A",  "231A",  "232A",  "233A",
      "241A",  "242A",  "243A",
      "111B",  "113B",  "121B",  "122B",  "123B",  "131B",  "132B",  "133B",  "141B",  "142B",
      "143B",  "211B",  "213B",  "221B",  "223B",  "231B",  "233B",  "241B",  "243B",
      "1121A", "1121B", "1121Z", "1122A", "1122B", "1122Z",
      "212B1", "212B2", "222B1", "222B2", "232B1", "232B2", "242B1", "242B2",
  };
  // A set drops a repeated entry silently, so a slip in the list above shows up here and not as a
  // puzzling difference at the end.
  ASSERT_EQ(expected.size(), 92u);

  // File bytes: setting "3" is setting 2, "2" is not recognised.
  const std::string flags = "129", settings = "132", phases = "12349", ageGroups = "1239", mhlsCodes = "129";
  // HoNOS-family items: all 0 (below every threshold), all 4 (at or above), one invalid.
  const std::string honosPatterns[] = {std::string(13, '0'), std::string(13, '4'), std::string(12, '4').insert(0, 1, '9')};
  // LSP-16 items: all 0 (below), all 3 (48, above), one invalid.
  const std::string lsp16Patterns[] = {std::string(16, '0'), std::string(16, '3'), std::string(15, '3') + "9"};

  // 3 flags, 3 settings, 5 phases, 4 age groups, 3 mhls codes and 3 patterns for each of the two
  // ratings: 3 * 3 * 5 * 4 * 3 * 3 * 3 = 4860 rows.
  const std::size_t rows = flags.size() * settings.size() * phases.size() * ageGroups.size() * mhlsCodes.size() * 3 * 3;
  GroupingTable table = test::blankTable(rows, '9');
  std::size_t r = 0;
  for (char flag : flags)
    for (char setting : settings)
      for (char phase : phases)
        for (char ageGroup : ageGroups)
          for (char mhls : mhlsCodes)
            for (const std::string& honos : honosPatterns)
              for (const std::string& lsp16 : lsp16Patterns) {
                table.fields.setCode(field::assessmentonly, r, flag);
                table.fields.setCode(field::setting, r, setting);
                table.fields.setCode(field::phase, r, phase);
                table.fields.setCode(field::ageGroup, r, ageGroup);
                table.fields.setCode(field::mhls, r, mhls);
                // The three item families are all filled with the same pattern, so the one that
                // the age group selects has it. HoNOSCA uses 13 characters and the other two the
                // first 12; the invalid 9 stands at the front of its pattern so that it falls
                // within those 12 as well. The loops rely on the items of a family having
                // consecutive field numbers.
                for (std::size_t i = 0; i < 13; ++i) table.fields.setCode(field::honoscaItem01 + i, r, honos[i]);
                for (std::size_t i = 0; i < 12; ++i) table.fields.setCode(field::honosItem01 + i, r, honos[i]);
                for (std::size_t i = 0; i < 12; ++i) table.fields.setCode(field::honos65Item01 + i, r, honos[i]);
                for (std::size_t i = 0; i < 16; ++i) table.fields.setCode(field::lsp16Item01 + i, r, lsp16[i]);
                ++r;
              }
  // The table was sized before the loops, so this shows that they filled it exactly; a value list
  // added to only one of the two places is caught here.
  ASSERT_EQ(r, rows);
  // Has to come before the assignment, which reads the scores, thresholds and statuses that the
  // stages work out from the items.
  test::performStages(table);

  std::set<std::string> produced;
  for (const ClassCode& code : assignClassCodes(table, WeightTable::instance())) produced.emplace(code.view());
  // Equality of the sets works both ways: no other code arises, and each of the 92 is reached by
  // some row.
  EXPECT_EQ(produced, expected);
}

}  // namespace
}  // namespace qelvo
