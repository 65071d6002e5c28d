/*
 * Checks the shared weight table as data and as a lookup. Some tests walk rows() and check the
 * keys, which values are absent, the factor that follows from the weights, and the thresholds.
 * Others go the way a record does: find turns setting, phase and age group into an index, and row
 * and summandWeights take that index. kNoWeightRow, the result of a failed find, is itself an
 * index that both accept.
 */
#include "classification/weight_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>

namespace qelvo {
namespace {

const WeightTable& table() { return WeightTable::instance(); }

TEST(WeightTable, IsBuiltOnceAndShared) { EXPECT_EQ(&WeightTable::instance(), &WeightTable::instance()); }

TEST(WeightTable, HoldsEveryKeyCombinationOnceAsText) {
  std::set<std::tuple<std::string, std::string, std::string>> keys;
  for (const WeightRow& row : table().rows()) {
    keys.emplace(row.setting.view(), row.phase.view(), row.ageGroup.view());
  }
  std::set<std::tuple<std::string, std::string, std::string>> expected;
  for (const char* setting : {"1", "2"}) {
    for (const char* phase : {"1", "2", "3", "4"}) {
      for (const char* ageGroup : {"1", "2", "3"}) expected.emplace(setting, phase, ageGroup);
    }
  }
  EXPECT_EQ(table().rows().size(), 24u);
  EXPECT_EQ(keys, expected);  // 24 distinct keys among 24 rows: each once
}

TEST(WeightTable, AbsentValuesAreWhereTheInstrumentsAndSettingsSayAndNowhereElse) {
  int lsp16Rows = 0;
  for (const WeightRow& row : table().rows()) {
    SCOPED_TRACE(std::string(row.setting.view()) + "/" + std::string(row.phase.view()) + "/" +
                 std::string(row.ageGroup.view()));
    // Twelve weights are present in each row; the thirteenth belongs to age group 1, whose
    // instrument has 13 items where the others have 12.
    for (std::size_t w = 0; w < 12; ++w) EXPECT_TRUE(row.honosWeight[w].hasValue()) << w;
    EXPECT_EQ(row.honosWeight[12].hasValue(), row.ageGroup == "1");
    EXPECT_TRUE(row.honosRescalingFactor.hasValue());
    EXPECT_TRUE(row.honosComplexityThreshold.hasValue());
    // One setting and one age group over four phases, hence the four rows counted below.
    const bool lsp16 = row.setting == "2" && row.ageGroup == "2";
    EXPECT_EQ(row.lsp16ComplexityThreshold.hasValue(), lsp16);
    lsp16Rows += lsp16 ? 1 : 0;
  }
  EXPECT_EQ(lsp16Rows, 4);
}

// Weights are multiples of 0.2, and each factor is the instrument's item count divided by
// the row's weight sum, rounded to four places; checked in whole numbers of fifths.
TEST(WeightTable, FactorIsItemCountOverWeightSumToFourPlaces) {
  for (const WeightRow& row : table().rows()) {
    SCOPED_TRACE(std::string(row.setting.view()) + "/" + std::string(row.phase.view()) + "/" +
                 std::string(row.ageGroup.view()));
    long long fifths = 0;
    for (const OptionalDouble& weight : row.honosWeight) {
      if (!weight.hasValue()) continue;
      // Recovers the whole number of fifths, for example 6 from a weight of 1.2. Adding up these
      // numbers keeps the sum exact, where adding the doubles could gather rounding errors.
      const long long k = std::llround(weight.value() * 5);
      EXPECT_GT(k, 0);
      EXPECT_EQ(weight.value(), static_cast<double>(k) / 5);  // the double nearest to k/5
      fifths += k;
    }
    const long long items = row.ageGroup == "1" ? 13 : 12;
    // round(items / (fifths / 5) × 10^4), half up, in whole numbers; no row lies on a half
    const long long twice = 2 * items * 5 * 10000;
    // The factor in ten-thousandths is twice / (2 * fifths), so a remainder of exactly fifths
    // would be a tie, for which the expected value would depend on the rounding rule.
    ASSERT_NE(twice % (2 * fifths), fifths);
    // Adding half the divisor makes the whole-number division round to the nearest. With 12 items
    // and a weight sum of 13, fifths is 65 and twice is 1200000: 1200065 / 130 gives 9231, a
    // factor of 0.9231.
    const long long tenThousandths = (twice + fifths) / (2 * fifths);
    EXPECT_EQ(row.honosRescalingFactor.value(), static_cast<double>(tenThousandths) / 10000);
  }
}

TEST(WeightTable, ThresholdsAreWholeNumbersInRange) {
  for (const WeightRow& row : table().rows()) {
    const double honos = row.honosComplexityThreshold.value();
    EXPECT_EQ(honos, std::floor(honos));
    EXPECT_GT(honos, 0);
    if (row.lsp16ComplexityThreshold.hasValue()) {
      const double lsp16 = row.lsp16ComplexityThreshold.value();
      EXPECT_EQ(lsp16, std::floor(lsp16));
      EXPECT_GT(lsp16, 0);
      // 48 is the highest LSP-16 score, 16 items of 3 each.
      EXPECT_LE(lsp16, 48);
    }
  }
}

TEST(WeightTable, FindComparesWholeTexts) {
  struct Case {
    const char* setting;
    const char* phase;
    const char* ageGroup;
    bool found;
  };
  // Setting "3" is not found because the keys are the normalised codes. " 1", "01" and "1.0" are
  // not found either: a key is neither trimmed nor read as a number.
  const Case cases[] = {
      {"1", "1", "1", true}, {"2", "4", "3", true}, {"2", "2", "2", true},   {"9", "1", "1", false},
      {"1", "9", "1", false}, {"1", "1", "9", false}, {"3", "1", "1", false}, {"1", "5", "1", false},
      {" 1", "1", "1", false}, {"1", "01", "1", false}, {"1", "1", "1.0", false}, {"", "1", "1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + "/" + c.phase + "/" + c.ageGroup);
    const std::uint8_t index = table().find(c.setting, c.phase, c.ageGroup);
    ASSERT_EQ(index != GroupingTable::kNoWeightRow, c.found);
    if (!c.found) continue;
    const WeightRow& row = table().row(index);
    EXPECT_TRUE(row.setting == c.setting && row.phase == c.phase && row.ageGroup == c.ageGroup);
  }
}

TEST(WeightTable, CharacterLookupAgreesWithTextFind) {
  // The parameter is a reference so that the view points at the caller's character; with a copy it
  // would point at a parameter that is gone once the lambda returns.
  auto text = [](const char& c) { return std::string_view(&c, 1); };
  const std::string codes = "0123456789";
  for (char s : codes) {
    for (char p : codes) {
      for (char a : codes) ASSERT_EQ(table().find(s, p, a), table().find(text(s), text(p), text(a))) << s << p << a;
    }
  }
  // Goes through all byte values in one position at a time, with valid codes in the other two, so
  // that both found and not found occur. The counter is an int because a byte could not reach 256.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    ASSERT_EQ(table().find(c, '2', '3'), table().find(text(c), "2", "3")) << byte;
    ASSERT_EQ(table().find('1', c, '3'), table().find("1", text(c), "3")) << byte;
    ASSERT_EQ(table().find('2', '4', c), table().find("2", "4", text(c))) << byte;
  }
}

TEST(WeightTable, NoWeightRowHasSixteenMissingValuesAndZeroSummands) {
  // The index for "no row" can be read like any other. Its sixteen missing values are 13 weights,
  // the factor and two thresholds.
  const WeightRow& none = table().row(GroupingTable::kNoWeightRow);
  for (const OptionalDouble& weight : none.honosWeight) EXPECT_FALSE(weight.hasValue());
  EXPECT_FALSE(none.honosRescalingFactor.hasValue());
  EXPECT_FALSE(none.honosComplexityThreshold.hasValue());
  EXPECT_FALSE(none.lsp16ComplexityThreshold.hasValue());
  // A missing threshold does not compare equal to zero, so it cannot be taken for a threshold of
  // 0.
  EXPECT_FALSE(none.honosComplexityThreshold == 0.0);
  for (double weight : table().summandWeights(GroupingTable::kNoWeightRow)) EXPECT_EQ(weight, 0.0);
}

TEST(WeightTable, SummandWeightsAreTheRowWeightsWithAbsentAsZero) {
  for (std::uint8_t i = 0; i < WeightTable::kRowCount; ++i) {
    const WeightRow& row = table().row(i);
    const auto& summands = table().summandWeights(i);
    for (std::size_t w = 0; w < kItemPositions; ++w) {
      // The index is printed as an int, since a std::uint8_t would go to the stream as a
      // character.
      EXPECT_EQ(summands[w], row.honosWeight[w].hasValue() ? row.honosWeight[w].value() : 0.0) << int{i} << " " << w;
    }
  }
}

}  // namespace
}  // namespace qelvo
