// The five weight stages: join, item vectors, numbers, weighted sums and complexity scores.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "classification/weight_table.h"
#include "staged_table.h"
#include "support/episode_line.h"

namespace qelvo {
namespace {

using test::EpisodeLine;

const WeightTable& weights() { return WeightTable::instance(); }

// Puts each record on a line of its own, in the order given, so that row r of the resulting table
// belongs to the r-th record passed in.
GroupingTable staged(std::initializer_list<EpisodeLine> lines) {
  std::string content;
  for (const EpisodeLine& line : lines) content += line.text() + "\n";
  return test::stagedTable(content);
}

TEST(ComplexityScore, WorkedExamples) {
  struct Case {
    const char* name;
    EpisodeLine line;
    double weight;
    std::optional<double> score;      // nullopt: missing
    std::optional<double> threshold;  // nullopt: missing
  };
  // The names read setting/phase/age group as they stand after normalisation, so a setting 2 is
  // written "3" in the record. The score is weight × rescaling factor: 9.2 × 1.3043 = 11.99956. An
  // invalid or empty item still counts, with the value 9: raising item 5 from 1 to 9 adds 8 × 0.8
  // = 6.4 to 9.2, which gives 15.6 and a score of 15.6 × 1.3043 = 20.34708.
  const Case cases[] = {
      {"1/1/2 all 1", EpisodeLine().setting("1").phase("1").ageGroup("2").honos("1"), 9.2, 11.99956, 14},
      {"1/1/2 all 2", EpisodeLine().setting("1").phase("1").ageGroup("2").honos("2"), 18.4, 23.99912, 14},
      {"1/1/2 item 5 invalid", EpisodeLine().setting("1").phase("1").ageGroup("2").honos("1").honosItem(5, "9"), 15.6,
       20.34708, 14},
      {"1/1/2 item 5 empty", EpisodeLine().setting("1").phase("1").ageGroup("2").honos("1").honosItem(5, ""), 15.6,
       20.34708, 14},
      {"2/1/1 all 2", EpisodeLine().setting("3").phase("1").ageGroup("1").honosca("2"), 25.2, 25.99884, 26},
      {"2/1/1 all 3", EpisodeLine().setting("3").phase("1").ageGroup("1").honosca("3"), 37.8, 38.99826, 26},
      {"1/1/1 all 4", EpisodeLine().setting("1").phase("1").ageGroup("1").honosca("4"), 52, 52, 17},
      {"2/4/2 all 1", EpisodeLine().setting("3").phase("4").ageGroup("2").honos("1"), 10, 12, 16},
      {"1/1/3 summing to 15",
       EpisodeLine().setting("1").phase("1").ageGroup("3").honos65(
           {"2", "2", "1", "3", "0", "0", "0", "2", "3", "0", "1", "1"}),
       15, 15, 15},
      {"setting 9", EpisodeLine().setting("9").phase("1").ageGroup("2").honos("3"), 0, std::nullopt, std::nullopt},
      {"the road of record 1001",
       EpisodeLine().id("1001").setting("3").phase("2").ageGroup("2").mhls("1").honos("1").lsp16("3"), 11.2,
       11.99968, 18},
  };
  GroupingTable table;
  {
    std::string content;
    for (const Case& c : cases) content += c.line.text() + "\n";
    table = test::stagedTable(content);
  }
  // Row r is checked against cases[r], so a lost or extra record must end the test before the loop
  // indexes either of them.
  ASSERT_EQ(table.size(), std::size(cases));
  for (std::size_t r = 0; r < table.size(); ++r) {
    const Case& c = cases[r];
    SCOPED_TRACE(c.name);
    // The weight is a running sum of doubles and may miss the decimal by a few units in the last
    // place, hence a tolerance here. The score has been rounded to five places and is compared
    // exactly below.
    EXPECT_NEAR(table.weight[r], c.weight, 1e-12);
    const OptionalDouble score = table.honosComplexityScore[r];
    // The lookup also works for a record that joined nothing: its weightRow then leads to a row
    // whose threshold is missing, which the case with setting 9 relies on.
    const OptionalDouble threshold = weights().row(table.weightRow[r]).honosComplexityThreshold;
    if (c.score) {
      EXPECT_EQ(score.value(), *c.score);  // exactly the double of the 5-place decimal
    } else {
      EXPECT_FALSE(score.hasValue());
    }
    if (c.threshold) {
      EXPECT_EQ(threshold.value(), *c.threshold);
    } else {
      EXPECT_FALSE(threshold.hasValue());
    }
  }
  // The exact weighted sum 15 reaches its threshold 15, not a trifle below it.
  EXPECT_TRUE(table.honosComplexityScore[8] >= weights().row(table.weightRow[8]).honosComplexityThreshold);
}

TEST(ComplexityScore, LeftJoinKeepsEveryRecordOnceInPlace) {
  const EpisodeLine complete[] = {
      EpisodeLine().setting("1").phase("1").ageGroup("2"),
      EpisodeLine().setting("3").phase("4").ageGroup("1"),
      EpisodeLine().setting("1").phase("3").ageGroup("3"),
  };
  // Each record spoils exactly one of the three join keys, so each key is seen to prevent a match
  // by itself.
  const EpisodeLine unmatched[] = {
      EpisodeLine().setting("2").phase("1").ageGroup("2"),  // setting 2 in the file is "9"
      EpisodeLine().setting("1").phase("").ageGroup("2"),
      EpisodeLine().setting("3").phase("2").ageGroup("0"),
  };
  std::string content;
  for (int round = 0; round < 2; ++round) {
    // Complete and unmatched records alternate, so even rows must join and odd rows must not. Two
    // rounds of three pairs give the 12 rows asserted below.
    for (std::size_t i = 0; i < 3; ++i) content += complete[i].text() + "\n" + unmatched[i].text() + "\n";
  }
  const GroupingTable table = test::stagedTable(content);
  ASSERT_EQ(table.size(), 12u);
  ASSERT_EQ(table.weightRow.size(), 12u);
  for (std::size_t r = 0; r < table.size(); ++r) {
    SCOPED_TRACE(r);
    const WeightRow& joined = weights().row(table.weightRow[r]);
    if (r % 2 == 0) {
      ASSERT_NE(table.weightRow[r], GroupingTable::kNoWeightRow);
      // The codes are read after normalisation, so a setting written "3" has become '2' here and
      // equals the setting of its weight row.
      EXPECT_EQ(joined.setting.view(), std::string(1, table.fields.code(field::setting, r)));
      EXPECT_EQ(joined.phase.view(), std::string(1, table.fields.code(field::phase, r)));
      EXPECT_EQ(joined.ageGroup.view(), std::string(1, table.fields.code(field::ageGroup, r)));
      EXPECT_TRUE(table.honosComplexityScore[r].hasValue());
    } else {
      EXPECT_EQ(table.weightRow[r], GroupingTable::kNoWeightRow);
      // A record without a match shares one row in which every weight, the factor and the
      // thresholds are missing. Its weight still becomes 0 rather than missing, and only the
      // missing score tells it from a record whose items are all 0.
      for (const OptionalDouble& weight : joined.honosWeight) EXPECT_FALSE(weight.hasValue());
      EXPECT_FALSE(joined.honosRescalingFactor.hasValue());
      EXPECT_FALSE(joined.honosComplexityThreshold.hasValue());
      EXPECT_FALSE(joined.lsp16ComplexityThreshold.hasValue());
      EXPECT_EQ(table.weight[r], 0.0);
      EXPECT_FALSE(table.honosComplexityScore[r].hasValue());
    }
  }
  // position, not content, ties a joined row to its record: the second round repeats the first
  for (std::size_t r = 0; r < 6; ++r) EXPECT_EQ(table.weightRow[r], table.weightRow[r + 6]);
}

TEST(ComplexityScore, ItemVectorComesFromTheInstrumentOfTheAgeGroup) {
  struct Case {
    const char* ageGroup;
    // The vector has 13 positions for every instrument. HoNOSCA fills them all, while the 12 items
    // of the other two leave a 0 in the last.
    std::vector<std::uint8_t> vector;
  };
  // HoNOSCA all 1, HoNOS all 2, HoNOS 65+ all 3
  const Case cases[] = {
      {"1", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"2", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0}},
      {"3", {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0}},
      {"9", {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0}},
      {"", {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0}},
  };
  std::string content;
  for (const Case& c : cases) {
    // Every record fills all three instruments, each with its own value, so the values in the
    // vector show which instrument was read. Age groups other than 1 and 2, the empty one
    // included, take HoNOS 65+.
    content += EpisodeLine().setting("1").phase("1").ageGroup(c.ageGroup).honosca("1").honos("2").honos65("3").text() + "\n";
  }
  const GroupingTable table = test::stagedTable(content);
  for (std::size_t r = 0; r < table.size(); ++r) {
    SCOPED_TRACE(cases[r].ageGroup);
    const std::array<std::uint8_t, kItemPositions> vector = itemVector(table, r);
    EXPECT_EQ(std::vector<std::uint8_t>(vector.begin(), vector.end()), cases[r].vector);
  }
  // age group "9": HoNOS 65+ items, but no WeightRow, so weight 0 and no score
  EXPECT_EQ(table.weight[3], 0.0);
  EXPECT_FALSE(table.honosComplexityScore[3].hasValue());
}

TEST(ComplexityScore, ItemsOfOtherInstrumentsDoNotCount) {
  struct Case {
    const char* name;
    EpisodeLine base;
    EpisodeLine changed;
    bool sameScore;
  };
  const EpisodeLine age3 = EpisodeLine().setting("1").phase("2").ageGroup("3").honos65("2").honos65Item(4, "4");
  const EpisodeLine age2 = EpisodeLine().setting("3").phase("3").ageGroup("2").honos("1").honosItem(1, "3");
  const EpisodeLine age1 = EpisodeLine().setting("3").phase("1").ageGroup("1").honosca("2");
  // Each changed record is a copy of its base with one more setter call, so the pair differs in
  // nothing but the items named. The cases expecting a different score guard against a comparison
  // that would hold whatever the stage reads.
  const Case cases[] = {
      {"age group 3, HoNOSCA changed", age3, EpisodeLine(age3).honosca("4"), true},
      {"age group 3, HoNOS changed", age3, EpisodeLine(age3).honos("4"), true},
      {"age group 3, own item changed", age3, EpisodeLine(age3).honos65Item(1, "4"), false},
      {"age group 2, HoNOSCA changed", age2, EpisodeLine(age2).honosca("4"), true},
      {"age group 2, HoNOS 65+ changed", age2, EpisodeLine(age2).honos65("4"), true},
      {"age group 2, own item changed", age2, EpisodeLine(age2).honosItem(12, "4"), false},
      {"age group 1, HoNOS changed", age1, EpisodeLine(age1).honos("4").honos65("4"), true},
      {"age group 1, item 13 changed", age1, EpisodeLine(age1).honoscaItem(13, "0"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GroupingTable table = staged({c.base, c.changed});
    // Exact equality is right here: when the changed items are ignored, both rows put the same
    // numbers through the same arithmetic.
    EXPECT_EQ(table.weight[0] == table.weight[1], c.sameScore);
    EXPECT_EQ(table.honosComplexityScore[0] == table.honosComplexityScore[1], c.sameScore);
  }
}

TEST(ComplexityScore, HonoscaItem13CountsWithTheThirteenthWeight) {
  struct Case {
    const char* setting;
    double weight;
    double score;
  };
  // With every other item 0, item 13 alone makes the weight: 3 × 0.8 = 2.4, and 2.4 × 1.0317 =
  // 2.47608.
  const Case cases[] = {{"1", 3.0, 3.0}, {"3", 2.4, 2.47608}};  // weight 1 and factor 1; weight 0.8 and 1.0317
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const GroupingTable table =
        staged({EpisodeLine().setting(c.setting).phase("1").ageGroup("1").honosca("0").honoscaItem(13, "3")});
    EXPECT_NEAR(table.weight[0], c.weight, 1e-12);
    EXPECT_EQ(table.honosComplexityScore[0].value(), c.score);
  }
}

TEST(ComplexityScore, ATwelveItemRecordScoresAloneAsAmongThirteenItemRecords) {
  // The record carries a HoNOSCA item 13 although its age group is rated with HoNOS. If that item,
  // or one from a neighbouring row, got into position 13, the checks for 0 below would fail. The
  // expected score is 40 × 1.2 = 48, four times the 12 of the worked example "2/4/2 all 1".
  const EpisodeLine record = EpisodeLine().setting("3").phase("4").ageGroup("2").honos("4").honoscaItem(13, "4");
  const EpisodeLine age1 = EpisodeLine().setting("3").phase("4").ageGroup("1").honosca("4");
  const GroupingTable alone = staged({record});
  const GroupingTable among = staged({age1, record, age1});
  EXPECT_EQ(itemVector(alone, 0)[12], 0);
  EXPECT_EQ(itemVector(among, 1)[12], 0);
  EXPECT_EQ(alone.weight[0], among.weight[1]);
  EXPECT_EQ(alone.honosComplexityScore[0].value(), 48.0);
  EXPECT_EQ(among.honosComplexityScore[1].value(), 48.0);
}

// Every row's weight is, bit for bit, the double that adding item x weight in item order
// gives, however the stage computes it (on processors with AVX-512, eight rows at a time):
// rows of every weight row and of none, every instrument, valid and invalid items, and a
// number of rows that leaves some over after the last eight.
TEST(ComplexityScore, WeightIsTheSumOfItemTimesWeightInItemOrder) {
  // 20005 = 8 × 2500 + 5, so five rows remain after the last full group of eight.
  constexpr std::size_t kRows = 20005;
  const std::string settings = "1339";  // "3" is setting 2 in the file
  const std::string phases = "12347";
  const std::string ageGroups = "12339";
  const std::string itemCodes = "01234012349x";
  // The fixed seed gives the same sequence on every run, so a failing row can be found again.
  std::mt19937 random(7);
  auto pick = [&random](const std::string& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  GroupingTable table = test::blankTable(kRows, '9');
  for (std::size_t r = 0; r < kRows; ++r) {
    table.fields.setCode(field::setting, r, pick(settings));
    table.fields.setCode(field::phase, r, pick(phases));
    table.fields.setCode(field::ageGroup, r, pick(ageGroups));
    // The bounds take in the items of all three HoNOS instruments, which lie next to each other in
    // field order, and stop before LSP-16, which has no part in the weight.
    for (std::size_t f = field::honoscaItem01; f < field::lsp16Item01; ++f) table.fields.setCode(f, r, pick(itemCodes));
  }
  test::performStages(table);

  std::set<std::uint8_t> joined;
  for (std::size_t r = 0; r < kRows; ++r) {
    const std::array<std::uint8_t, kItemPositions> items = itemVector(table, r);
    // These are plain doubles for every row index, including the one for no match, so the sum
    // below needs no special case for a missing weight.
    const std::array<double, kItemPositions>& w = weights().summandWeights(table.weightRow[r]);
    double sum = items[0] * w[0];
    // Floating-point addition depends on its order: adding the same products in another order can
    // change the last bit, and the comparison below would then fail.
    for (std::size_t i = 1; i < kItemPositions; ++i) sum += items[i] * w[i];
    // Comparing the bits is stricter than ==, which takes 0.0 and -0.0 for equal.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(table.weight[r]), std::bit_cast<std::uint64_t>(sum))
        << "row " << r << ": " << table.weight[r] << " against " << sum;
    joined.insert(table.weightRow[r]);
  }
  // Makes sure the random keys reached every weight row; otherwise the loop above could pass
  // without having tried some of them.
  EXPECT_EQ(joined.size(), WeightTable::kRowCount + 1);  // every weight row, and none
}

/// The double nearest to n / 10^5, through the decimal text of n / 10^5.
double fromHundredThousandths(long long n) {
  // Adding 100000 and dropping the leading 1 keeps the zeros in front of the fraction: n = 300
  // gives "0" and "00300", so 0.00300. For n = 1199956 the text is "11.99956". n must not be
  // negative, since the remainder would then be negative too.
  std::string text = std::to_string(n / 100000) + "." + std::to_string(100000 + n % 100000).substr(1);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Every weight row with many item vectors (valid items and the invalid 9): the score is the
// double nearest to the exact decimal weight × factor, which is computed here in whole
// numbers: weight = fifths / 5 and factor = tenThousandths / 10^4, so the score in units of
// 10^-5 is fifths × tenThousandths × 2.
TEST(ComplexityScore, EveryReachableProductRoundsToItsExactDecimal) {
  constexpr std::size_t kVectorsPerRow = 4000;
  const char itemCodes[] = {'0', '1', '2', '3', '4', '9'};
  std::mt19937 random(42);
  std::uniform_int_distribution<int> pickItem(0, 5);
  std::uniform_int_distribution<int> pickValid(0, 4);

  GroupingTable table = test::blankTable(WeightTable::kRowCount * kVectorsPerRow, '9');
  // Position 13 stays 0 for the instruments with 12 items, because only the first `items` entries
  // are filled below.
  std::vector<std::array<long long, kItemPositions>> values(table.size());  // item values as written
  std::size_t r = 0;
  for (const WeightRow& row : weights().rows()) {
    // The items must go into the instrument that the row's age group reads; the others keep what
    // the blank table holds and must not affect the result.
    const std::size_t first = row.ageGroup == "1"   ? field::honoscaItem01
                              : row.ageGroup == "2" ? field::honosItem01
                                                    : field::honos65Item01;
    const std::size_t items = row.ageGroup == "1" ? 13 : 12;
    for (std::size_t v = 0; v < kVectorsPerRow; ++v, ++r) {
      table.fields.setCode(field::setting, r, row.setting == "1" ? '1' : '3');  // "3" is setting 2 in the file
      table.fields.setCode(field::phase, r, row.phase.view()[0]);
      table.fields.setCode(field::ageGroup, r, row.ageGroup.view()[0]);
      for (std::size_t i = 0; i < items; ++i) {
        char code;
        // The first six vectors of each row are all 0, all 1 and so on up to all 4, then all 9,
        // which covers the smallest and the largest sum a row can reach.
        if (v < 6) code = itemCodes[v];                  // every item alike
        else if (v % 4 == 0) code = itemCodes[pickItem(random)];  // now and then invalid items
        else code = static_cast<char>('0' + pickValid(random));
        table.fields.setCode(first + i, r, code);
        // Taking '9' as the number 9 matches the stage, which weighs an invalid item with that
        // value.
        values[r][i] = code - '0';
      }
    }
  }
  test::performStages(table);

  // The second pass must visit rows and vectors in the order of the first, as r alone links a
  // table row to its entry in `values`.
  r = 0;
  for (std::uint8_t index = 0; index < WeightTable::kRowCount; ++index) {
    const WeightRow& row = weights().row(index);
    // A factor such as 1.3043 has no exact double, so the product with 10000 may lie just beside
    // the whole number; rounding rather than truncating recovers 13043.
    const long long tenThousandths = std::llround(row.honosRescalingFactor.value() * 10000);
    for (std::size_t v = 0; v < kVectorsPerRow; ++v, ++r) {
      ASSERT_EQ(table.weightRow[r], index);
      long long fifths = 0;
      for (std::size_t i = 0; i < kItemPositions; ++i) {
        // Weights are multiples of 0.2, so five times a weight is whole: 0.8 becomes 4. For a
        // weight of 9.2 the sum is 46 fifths, and with the factor 1.3043 the score is 46 × 13043 ×
        // 2 = 1199956 units, or 11.99956.
        if (row.honosWeight[i].hasValue()) fifths += values[r][i] * std::llround(row.honosWeight[i].value() * 5);
      }
      ASSERT_NEAR(table.weight[r], static_cast<double>(fifths) / 5, 1e-9) << r;
      ASSERT_EQ(table.honosComplexityScore[r].value(), fromHundredThousandths(fifths * tenThousandths * 2))
          << "row " << int{index} << ", vector " << v;
    }
  }
}

}  // namespace
}  // namespace qelvo
