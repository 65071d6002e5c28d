/*
 * Checks the item counts, statuses and LSP-16 score of records at two levels. add_all and add_lsp
 * are called directly on item strings with worked results, and whole episode lines go through
 * test::stagedTable, after which the table's columns are read back row by row. The last test ties
 * the two levels together: it fills a table with random bytes, runs the two measure stages alone
 * and compares each row with what add_all and add_lsp say about the same bytes.
 */
#include "classification/record_measures.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "staged_table.h"
#include "support/episode_line.h"

namespace qelvo {
namespace {

using test::EpisodeLine;

TEST(AddAll, CountsExactlyTheCodesZeroToFour) {
  struct Case {
    std::string items;
    int count;
  };
  // The result is how many bytes are codes, not their sum: "0912" gives 3 because the 9 is passed
  // over, and thirteen 4s give 13. The text with a 0 byte is built with its length, as a plain
  // literal would end at that byte.
  const Case cases[] = {
      {"01234", 5}, {"4444444444444", 13}, {"9999", 0}, {"", 0}, {"5678", 0}, {"0912", 3},
      // a byte that is no code: a blank, a letter, the 0 byte of a longer or missing text
      {std::string(" x\0", 3), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    EXPECT_EQ(add_all(c.items), c.count);
  }
}

TEST(AddLsp, SumsValidItemsAndFlagsAnyInvalidOne) {
  struct Case {
    std::string items;
    int score;
    int status;
  };
  // The score is the sum of the items from 0 to 3, and the status is 1 as soon as one item lies
  // outside that range. Fifteen 3s and a 9 give 15 × 3 = 45 with status 1; "0123" four times gives
  // 4 × 6 = 24 with status 0.
  const Case cases[] = {
      {std::string(16, '3'), 48, 0},
      {std::string(15, '3') + "9", 45, 1},  // the score still counts the valid items
      {"9" + std::string(15, '3'), 45, 1},  // an invalid first item does not stop the count
      {std::string(16, '9'), 0, 1},
      {std::string(16, '0'), 0, 0},  // only the status tells this from the line above
      {"0123012301230123", 24, 0},
      {std::string(15, '1') + "4", 15, 1},  // "4" is a HoNOS code but no LSP-16 code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    EXPECT_EQ(add_lsp(c.items), std::make_pair(c.score, c.status));
  }
}

// The measures of records as they stand in the file, after the run's normalisation.
TEST(RecordMeasures, FromFileValues) {
  struct Case {
    const char* name;
    EpisodeLine line;
    // 1 when the setting is invalid, whatever the age group; 2 when only the age group is invalid;
    // 0 otherwise, even if the phase is invalid.
    int groupingStatus;
    // Each instrument is counted whatever the record's age group: a record with an invalid age
    // group still has 12 valid HoNOS 65+ items.
    int honoscaCount, honosCount, honos65Count;
    // An invalid phase gives 9 before anything else is looked at. Otherwise an invalid age group
    // leaves the status missing, a complete instrument for the age group gives 0, and an
    // incomplete one gives the age group's own number, 1 to 3.
    std::optional<int> honosComplexityStatus;  // nullopt: missing
  };
  // Settings are given as the file has them: a 3 there is setting 2 of the table, while a 2 is
  // invalid. In the case of item texts that are no code, five of the twelve items are replaced by
  // texts such as "01" or " 1", which leaves a count of 12 - 5 = 7.
  const Case cases[] = {
      {"setting and age group invalid", EpisodeLine().setting("9").ageGroup("9").phase("1"), 1, 0, 0, 0, std::nullopt},
      {"setting 2 in the file is invalid", EpisodeLine().setting("2").ageGroup("1").phase("1"), 1, 0, 0, 0, 1},
      {"setting 2, age group invalid", EpisodeLine().setting("3").ageGroup("9").phase("1"), 2, 0, 0, 0, std::nullopt},
      {"setting 1, age group 3", EpisodeLine().setting("1").ageGroup("3").phase("1"), 0, 0, 0, 0, 3},
      {"age group 1 complete, other instruments invalid",
       EpisodeLine().setting("1").ageGroup("1").phase("2").honosca("0").honos("9").honos65("9"), 0, 13, 0, 0, 0},
      {"age group 1, HoNOSCA item 13 invalid",
       EpisodeLine().setting("1").ageGroup("1").phase("2").honosca("0").honoscaItem(13, "9").honos("9").honos65("9"),
       0, 12, 0, 0, 1},
      {"age group 2 complete", EpisodeLine().setting("3").ageGroup("2").phase("3").honos("4"), 0, 0, 12, 0, 0},
      {"age group 2, HoNOS item 5 invalid",
       EpisodeLine().setting("3").ageGroup("2").phase("3").honos("4").honosItem(5, "9"), 0, 0, 11, 0, 2},
      {"age group 3 complete", EpisodeLine().setting("1").ageGroup("3").phase("4").honos65("2"), 0, 0, 0, 12, 0},
      {"age group 3, eleven items", EpisodeLine().setting("1").ageGroup("3").phase("4").honos65("2").honos65Item(12, ""),
       0, 0, 0, 11, 3},
      {"phase invalid before a complete age group 1",
       EpisodeLine().setting("1").ageGroup("1").phase("9").honosca("1"), 0, 13, 0, 0, 9},
      {"age group invalid, phase 1", EpisodeLine().setting("1").ageGroup("9").phase("1").honos65("1"), 2, 0, 0, 12,
       std::nullopt},
      {"age group invalid, phase invalid", EpisodeLine().setting("1").ageGroup("9").phase("9"), 2, 0, 0, 0, 9},
      {"phase 7 in the file", EpisodeLine().setting("1").ageGroup("2").phase("7").honos("1"), 0, 0, 12, 0, 9},
      {"item texts that are no code",
       EpisodeLine().setting("1").ageGroup("2").phase("1").honos("1").honosItem(1, " 1").honosItem(2, "1.0")
           .honosItem(3, "01").honosItem(4, "5").honosItem(5, "-1"),
       0, 0, 7, 0, 2},
      {"a missing ageGroup is invalid", EpisodeLine().setting("1").phase("1"), 2, 0, 0, 0, std::nullopt},
  };
  // All cases form one file, one line each in order, so row r of the table belongs to cases[r].
  std::string content;
  for (const Case& c : cases) content += c.line.text() + "\n";
  const GroupingTable table = test::stagedTable(content);
  // The loop below indexes cases by table row, so a different row count has to end the test here.
  ASSERT_EQ(table.size(), std::size(cases));
  for (std::size_t r = 0; r < table.size(); ++r) {
    const Case& c = cases[r];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(table.groupingStatus[r], c.groupingStatus);
    EXPECT_EQ(table.honoscaCount[r], c.honoscaCount);
    EXPECT_EQ(table.honosCount[r], c.honosCount);
    EXPECT_EQ(table.honos65Count[r], c.honos65Count);
    const OptionalStatus status = table.honosComplexityStatus[r];
    if (c.honosComplexityStatus) {
      EXPECT_TRUE(status == *c.honosComplexityStatus) << int{status.value()};
    } else {
      EXPECT_FALSE(status.hasValue());
      EXPECT_FALSE(status == 0);  // a missing status is no status value, 0 included
    }
  }
}

TEST(Lsp16Measures, FromFileValues) {
  struct Case {
    const char* name;
    EpisodeLine line;
    int score;
    int status;
  };
  // In the mixed case the first eight items add up to 12, the next four to 4 and the last four to
  // 4, together 20. A 4 or a "1 " with a blank adds nothing and sets the status: fifteen 2s and a
  // 4 give 30 with status 1.
  const Case cases[] = {
      {"all 3", EpisodeLine().lsp16("3"), 48, 0},
      {"item 16 empty", EpisodeLine().lsp16("3").lsp16Item(16, ""), 45, 1},
      {"item 16 is 9", EpisodeLine().lsp16("3").lsp16Item(16, "9"), 45, 1},
      {"all empty", EpisodeLine(), 0, 1},
      {"all 0", EpisodeLine().lsp16("0"), 0, 0},
      {"item 1 is 4", EpisodeLine().lsp16("2").lsp16Item(1, "4"), 30, 1},
      {"item 8 with a blank", EpisodeLine().lsp16("1").lsp16Item(8, "1 "), 15, 1},
      {"mixed", EpisodeLine().lsp16({"0", "1", "2", "3", "3", "2", "1", "0", "1", "1", "1", "1", "2", "2", "0", "0"}),
       20, 0},
  };
  std::string content;
  for (const Case& c : cases) content += c.line.text() + "\n";
  const GroupingTable table = test::stagedTable(content);
  ASSERT_EQ(table.size(), std::size(cases));
  for (std::size_t r = 0; r < table.size(); ++r) {
    SCOPED_TRACE(cases[r].name);
    EXPECT_EQ(table.lsp16ComplexityScore[r], cases[r].score);
    EXPECT_EQ(table.lsp16ComplexityStatus[r], cases[r].status);
  }
}

// The stage loops and add_all / add_lsp must count by one rule, whatever the bytes hold.
TEST(RecordMeasures, StagesCountAsAddAllAndAddLsp) {
  constexpr std::size_t kRows = 3000;
  GroupingTable table = test::blankTable(kRows, '9');
  // The length 14 leaves out the literal's own terminator, and the 0 byte is then added as a
  // fifteenth choice. 0xff is negative where char is signed, so a range check that looks at one
  // end only would show up here.
  const std::string bytes = std::string("0123456789 x-\xff", 14) + '\0';
  // The fixed seed gives the same engine sequence on every run, so a failure can be repeated.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, bytes.size() - 1);
  // Starts at field 1, as blankTable does; field 0 gets no code in either.
  for (std::size_t f = 1; f < kFieldCount; ++f) {
    for (std::size_t r = 0; r < kRows; ++r) table.fields.setCode(f, r, bytes[pick(random)]);
  }
  // No normalise stage runs first, so the counting loops meet the raw bytes, including those that
  // are no code.
  computeRecordMeasures(table);
  computeLsp16Measures(table);

  // Joins the items of one instrument in row r into the text that add_all and add_lsp take. It
  // relies on an instrument's items having consecutive field numbers from `first` on.
  auto gather = [&table](std::size_t first, std::size_t count, std::size_t r) {
    std::string items;
    for (std::size_t f = first; f < first + count; ++f) items += table.fields.code(f, r);
    return items;
  };
  for (std::size_t r = 0; r < kRows; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(table.honoscaCount[r], add_all(gather(field::honoscaItem01, kHonoscaItems, r)));
    EXPECT_EQ(table.honosCount[r], add_all(gather(field::honosItem01, kHonosItems, r)));
    EXPECT_EQ(table.honos65Count[r], add_all(gather(field::honos65Item01, kHonos65Items, r)));
    const auto [score, status] = add_lsp(gather(field::lsp16Item01, kLsp16Items, r));
    EXPECT_EQ(table.lsp16ComplexityScore[r], score);
    EXPECT_EQ(table.lsp16ComplexityStatus[r], status);
    // Stops after the first row that differs; a wrong rule would otherwise fail on a large share
    // of the 3000 rows.
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace qelvo
