#pragma once
#include "run/grouping_table.h"

namespace qelvo {

/// The constant table of weights, rescaling factors and thresholds, keyed by setting,
/// phase and age group. Built once at start-up, read-only afterwards.
class WeightTable {
 public:
  /// The process-wide table; the first call builds it.
  static const WeightTable& instance();
};

/// The five weight stages of a run, each over every row.
void joinWeights(GroupingTable& table, const WeightTable& weights);
void gatherItemVectors(GroupingTable& table);
void convertItemsToNumbers(GroupingTable& table);
void computeWeightedSums(GroupingTable& table, const WeightTable& weights);
void computeComplexityScores(GroupingTable& table, const WeightTable& weights);

}  // namespace qelvo
