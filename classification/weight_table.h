#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "classification/weight_row.h"
#include "classification/grouping_table.h"

namespace qelvo {

/// The constant table of weights, rescaling factors and thresholds, keyed by setting,
/// phase and age group. Built once at start-up, read-only afterwards.
class WeightTable {
 public:
  static constexpr std::size_t kRowCount = 24;

  /// The process-wide table; the first call builds it.
  static const WeightTable& instance();

  /// The 24 rows, in table order.
  [[nodiscard]] std::span<const WeightRow, kRowCount> rows() const { return std::span<const WeightRow, kRowCount>(rows_.data(), kRowCount); }
  /// The row at `index`; for GroupingTable::kNoWeightRow a row whose 16 values are all missing.
  [[nodiscard]] const WeightRow& row(std::uint8_t index) const { return rows_[slotOf(index)]; }
  /// The 13 weights of the row at `index` as the weighted sum uses them: an absent weight,
  /// and every weight of kNoWeightRow, as 0.
  [[nodiscard]] const std::array<double, kItemPositions>& summandWeights(std::uint8_t index) const {
    return summandWeights_[slotOf(index)];
  }

  /// Index of the row whose three keys equal the three texts, or GroupingTable::kNoWeightRow.
  [[nodiscard]] std::uint8_t find(std::string_view setting, std::string_view phase, std::string_view ageGroup) const;
  /// The same for three one-character texts, by table lookup.
  [[nodiscard]] std::uint8_t find(char setting, char phase, char ageGroup) const {
    const std::uint8_t s = keySlot_[static_cast<unsigned char>(setting)];
    const std::uint8_t p = keySlot_[static_cast<unsigned char>(phase)];
    const std::uint8_t a = keySlot_[static_cast<unsigned char>(ageGroup)];
    return rowOfSlots_[(s * kKeySlots + p) * kKeySlots + a];
  }

 private:
  WeightTable();
  static constexpr std::size_t slotOf(std::uint8_t index) {
    return index == GroupingTable::kNoWeightRow ? kRowCount : index;
  }

  // Every one-character key text gets a slot below kKeySlots - 1; all other bytes share the
  // last slot, which no row has.
  static constexpr std::size_t kKeySlots = 8;

  std::array<WeightRow, kRowCount + 1> rows_{};  // the last: no WeightRow, all values missing
  std::array<std::array<double, kItemPositions>, kRowCount + 1> summandWeights_{};
  std::array<std::uint8_t, 256> keySlot_{};
  std::array<std::uint8_t, kKeySlots * kKeySlots * kKeySlots> rowOfSlots_{};
};

/// The five weight stages of a run, each over every row.
/// Stage "join weights": every row's WeightRow index, or kNoWeightRow (a left join by position).
void joinWeights(GroupingTable& table, const WeightTable& weights);
/// Stage "gather item vectors": every row's item vector, the items of the instrument that
/// its age group selects, held by reference (GroupingTable::itemVectorSource).
void gatherItemVectors(GroupingTable& table);
/// The gathered item vector of row `r` as whole numbers: an invalid item counts 9, and a
/// 12-item vector has 0 in position 13.
std::array<std::uint8_t, kItemPositions> itemVector(const GroupingTable& table, std::size_t r);
/// Stage "weighted sums": every row's `weight`.
void computeWeightedSums(GroupingTable& table, const WeightTable& weights);
/// Stage "complexity scores": every row's honosComplexityScore, missing without a WeightRow.
void computeComplexityScores(GroupingTable& table, const WeightTable& weights);

}  // namespace qelvo
