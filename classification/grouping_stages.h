#pragma once
// The stages that turn a table of records as read into what their class codes are made of,
// in their order, each over every row before the next. The run, the problem list and the
// road of one record all go through them here.
#include <array>
#include <cstddef>
#include <string_view>

#include "classification/grouping_table.h"
#include "classification/weight_table.h"

namespace qelvo {

enum class GroupingStage : unsigned char {
  kNormaliseCodes,     // the coded fields: an invalid code becomes 9
  kNormaliseItems,     // the items, then the record measures
  kLsp16Measures,
  kJoinWeights,
  kGatherItemVectors,
  kToNumbers,          // nothing left to do: the item codes are held as their values
  kWeightedSums,
  kComplexityScores,
};

/// Every stage, in the order it runs, with the name that stage times show it by.
struct GroupingStageName {
  GroupingStage stage;
  std::string_view name;
};
inline constexpr std::array<GroupingStageName, 8> kGroupingStages{{
    {GroupingStage::kNormaliseCodes, "normalise codes"},
    {GroupingStage::kNormaliseItems, "normalise items"},
    {GroupingStage::kLsp16Measures, "LSP-16"},
    {GroupingStage::kJoinWeights, "join weights"},
    {GroupingStage::kGatherItemVectors, "gather item vectors"},
    {GroupingStage::kToNumbers, "to numbers"},
    {GroupingStage::kWeightedSums, "weighted sums"},
    {GroupingStage::kComplexityScores, "complexity scores"},
}};

/// What a caller does beside the stages, each time over the whole table: the run counts its
/// summary from the columns a stage has at hand, and gives the memory of a column that no
/// later stage reads to the next column made. The stages' results are the same with or
/// without it.
class StageCompanion {
 public:
  virtual ~StageCompanion() = default;
  /// Before `stage` begins.
  virtual void before(GroupingStage stage, GroupingTable& table);
  /// Normalises for a stage that normalises, counting on the way, in place of the stage's
  /// own normalisation; false to leave it to the stage.
  virtual bool normalise(GroupingStage stage, GroupingTable& table);
  /// Once `stage` has ended, while its columns are at hand.
  virtual void after(GroupingStage stage, GroupingTable& table);
};

/// One stage over every row of `table`.
void performStage(GroupingStage stage, GroupingTable& table, const WeightTable& weights,
                  StageCompanion* companion = nullptr);

/// Every stage, in order, over every row of `table`; each column stays, to be read after.
void performStages(GroupingTable& table, const WeightTable& weights);

}  // namespace qelvo
