// The five stages that carry every row from its normalised fields to honosComplexityScore.
#include <algorithm>
#include <array>
#include <utility>

#include "classification/decimal_rounding.h"
#include "classification/weight_table.h"

namespace qelvo {

namespace {

/// Reads the item vectors that gatherItemVectors left by reference: for each source, where
/// each of its items lies in the code columns.
class ItemVectors {
 public:
  explicit ItemVectors(const GroupingTable& table) : source_(table.itemVectorSource.data()) {
    const std::array<std::size_t, 3> firstItem = {field::honoscaItem01, field::honosItem01, field::honos65Item01};
    const std::array<std::size_t, 3> itemCount = {kHonoscaItems, kHonosItems, kHonos65Items};
    for (std::size_t s = 0; s < 3; ++s) {
      for (std::size_t i = 0; i < kItemPositions; ++i) {
        // A 12-item vector reads its 13th value from its 12th item's place, masked to 0, so
        // that every vector takes the same 13 steps.
        const std::size_t f = firstItem[s] + std::min(i, itemCount[s] - 1);
        items_[s][i] = {table.fields.byteColumn(CodeColumns::byteColumnOf(f)).data(), CodeColumns::shiftOf(f),
                        static_cast<std::uint8_t>(i < itemCount[s] ? 0x0F : 0)};
      }
    }
  }

  /// The whole-number items of row r; 0 after the last item of a 12-item vector.
  [[nodiscard]] std::array<std::uint8_t, kItemPositions> operator()(std::size_t r) const {
    const std::array<Item, kItemPositions>& items = items_[source_[r]];
    std::array<std::uint8_t, kItemPositions> values;
    for (std::size_t i = 0; i < kItemPositions; ++i) {
      values[i] = static_cast<std::uint8_t>((items[i].column[r] >> items[i].shift) & items[i].mask);
    }
    return values;
  }

 private:
  struct Item {
    const std::uint8_t* column = nullptr;
    unsigned shift = 0;
    std::uint8_t mask = 0;
  };
  const std::uint8_t* source_;
  std::array<std::array<Item, kItemPositions>, 3> items_{};
};

}  // namespace

void joinWeights(GroupingTable& table, const WeightTable& weights) {
  const CodeColumns& fields = table.fields;
  table.weightRow.resize(table.size());
  for (std::size_t r = 0; r < table.size(); ++r) {
    table.weightRow[r] =
        weights.find(fields.code(field::setting, r), fields.code(field::phase, r), fields.code(field::ageGroup, r));
  }
}

void gatherItemVectors(GroupingTable& table) {
  const CodeColumns& fields = table.fields;
  table.itemVectorSource.resize(table.size());
  for (std::size_t r = 0; r < table.size(); ++r) {
    // "1" HoNOSCA, "2" HoNOS, every other age group (the invalid "9" too) HoNOS 65+.
    const char age = fields.code(field::ageGroup, r);
    table.itemVectorSource[r] = age == '1'   ? GroupingTable::kHonoscaVector
                                : age == '2' ? GroupingTable::kHonosVector
                                             : GroupingTable::kHonos65Vector;
  }
}

std::array<std::uint8_t, kItemPositions> itemVector(const GroupingTable& table, std::size_t r) {
  return ItemVectors(table)(r);
}

void computeWeightedSums(GroupingTable& table, const WeightTable& weights) {
  const std::size_t rows = table.size();
  const ItemVectors itemVectors(table);
  table.weight.resize(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::array<double, kItemPositions>& w = weights.summandWeights(table.weightRow[r]);
    const std::array<std::uint8_t, kItemPositions> items = itemVectors(r);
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
