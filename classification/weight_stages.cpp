// The five stages that carry every row from its normalised fields to honosComplexityScore.
#include <array>
#include <utility>

#include "classification/decimal_rounding.h"
#include "classification/weight_table.h"

namespace qelvo {

namespace {

/// Whole-number value of each item code. Gathered codes are normalised ("0" to "4", or "9"
/// for an invalid item); the 0 byte fills position 13 of a 12-item vector and counts 0.
constexpr std::array<std::uint8_t, 256> kItemNumber = [] {
  std::array<std::uint8_t, 256> table{};
  for (char c = '0'; c <= '9'; ++c) table[static_cast<unsigned char>(c)] = static_cast<std::uint8_t>(c - '0');
  return table;
}();

}  // namespace

void joinWeights(GroupingTable& table, const WeightTable& weights) {
  const CodeColumns& fields = table.fields;
  const std::span<const char> setting = fields.column(field::setting);
  const std::span<const char> phase = fields.column(field::phase);
  const std::span<const char> ageGroup = fields.column(field::ageGroup);
  table.weightRow.resize(table.size());
  for (std::size_t r = 0; r < table.size(); ++r) table.weightRow[r] = weights.find(setting[r], phase[r], ageGroup[r]);
}

void gatherItemVectors(GroupingTable& table) {
  const CodeColumns& fields = table.fields;
  const std::size_t rows = table.size();
  // The first 12 items of each instrument, chosen per row without a branch: "1" HoNOSCA,
  // "2" HoNOS, every other age group (the invalid "9" too) HoNOS 65+.
  std::array<std::array<const char*, 12>, 3> instruments{};
  for (std::size_t i = 0; i < 12; ++i) {
    instruments[0][i] = fields.column(field::honoscaItem01 + i).data();
    instruments[1][i] = fields.column(field::honosItem01 + i).data();
    instruments[2][i] = fields.column(field::honos65Item01 + i).data();
  }
  const char* const honoscaItem13 = fields.column(field::honoscaItem01 + 12).data();
  const char* const ageGroup = fields.column(field::ageGroup).data();

  table.itemVector.resize(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    const char age = ageGroup[r];
    const std::array<const char*, 12>& source = instruments[age == '1' ? 0 : age == '2' ? 1 : 2];
    std::array<std::uint8_t, kItemPositions>& vector = table.itemVector[r];
    for (std::size_t i = 0; i < 12; ++i) vector[i] = static_cast<std::uint8_t>(source[i][r]);
    vector[12] = age == '1' ? static_cast<std::uint8_t>(honoscaItem13[r]) : 0;
  }
}

void convertItemsToNumbers(GroupingTable& table) {
  for (std::array<std::uint8_t, kItemPositions>& vector : table.itemVector) {
    for (std::uint8_t& item : vector) item = kItemNumber[item];
  }
}

void computeWeightedSums(GroupingTable& table, const WeightTable& weights) {
  const std::size_t rows = table.size();
  table.weight.resize(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::array<double, kItemPositions>& w = weights.summandWeights(table.weightRow[r]);
    const std::array<std::uint8_t, kItemPositions>& items = table.itemVector[r];
    double sum = items[0] * w[0];
    for (std::size_t i = 1; i < kItemPositions; ++i) sum += items[i] * w[i];
    table.weight[r] = sum;
  }
}

void computeComplexityScores(GroupingTable& table, const WeightTable& weights) {
  const std::size_t rows = table.size();
  table.honosComplexityScore.resize(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    const OptionalDouble factor = weights.row(table.weightRow[r]).honosRescalingFactor;
    table.honosComplexityScore[r] =
        factor.hasValue() ? OptionalDouble(roundToFiveDecimals(table.weight[r] * factor.value())) : OptionalDouble();
  }
}

}  // namespace qelvo
