/*
 * Runs the grouping stages on a table, singly or in the order of kGroupingStages. An optional
 * companion is called around each stage and can take over the normalising.
 */
#include "classification/grouping_stages.h"

#include "classification/normalise.h"
#include "classification/record_measures.h"

namespace qelvo {

void StageCompanion::before(GroupingStage, GroupingTable&) {}
// False leaves the normalising to performStage; an override that returns true must have done it
// itself.
bool StageCompanion::normalise(GroupingStage, GroupingTable&) { return false; }
void StageCompanion::after(GroupingStage, GroupingTable&) {}

void performStage(GroupingStage stage, GroupingTable& table, const WeightTable& weights, StageCompanion* companion) {
  if (companion != nullptr) companion->before(stage, table);
  // Asked at every stage, but the answer counts only in the two normalising ones.
  const bool normalised = companion != nullptr && companion->normalise(stage, table);
  switch (stage) {
    case GroupingStage::kNormaliseCodes:
      if (!normalised) normaliseCodes(table);
      break;
    case GroupingStage::kNormaliseItems:
      if (!normalised) normaliseItems(table);
      // Runs even when the companion has normalised the items, since it replaces only that half of
      // the stage.
      computeRecordMeasures(table);
      break;
    case GroupingStage::kLsp16Measures:
      computeLsp16Measures(table);
      break;
    case GroupingStage::kJoinWeights:
      joinWeights(table, weights);
      break;
    case GroupingStage::kGatherItemVectors:
      gatherItemVectors(table);
      break;
    // Changes nothing in the table here, yet the companion still gets its calls.
    case GroupingStage::kToNumbers:
      break;
    case GroupingStage::kWeightedSums:
      computeWeightedSums(table, weights);
      break;
    case GroupingStage::kComplexityScores:
      computeComplexityScores(table, weights);
      break;
  }
  if (companion != nullptr) companion->after(stage, table);
}

void performStages(GroupingTable& table, const WeightTable& weights) {
  for (const GroupingStageName& stage : kGroupingStages) performStage(stage.stage, table, weights);
}

}  // namespace qelvo
