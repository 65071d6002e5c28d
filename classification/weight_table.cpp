#include "classification/weight_table.h"

namespace qelvo {

const WeightTable& WeightTable::instance() {
  static const WeightTable table;
  return table;
}

void joinWeights(GroupingTable& /*table*/, const WeightTable& /*weights*/) {}
void gatherItemVectors(GroupingTable& /*table*/) {}
void convertItemsToNumbers(GroupingTable& /*table*/) {}
void computeWeightedSums(GroupingTable& /*table*/, const WeightTable& /*weights*/) {}
void computeComplexityScores(GroupingTable& /*table*/, const WeightTable& /*weights*/) {}

}  // namespace qelvo
