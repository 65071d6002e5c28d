#pragma once
#include "classification/grouping_table.h"

namespace qelvo {

/// Stage "normalise codes": setting (with "3" becoming "2"), assessmentonly, ageGroup,
/// phase and mhls of every row.
void normaliseCodes(GroupingTable& table);
/// Stage "normalise items", first half: the 53 item fields of every row.
void normaliseItems(GroupingTable& table);

}  // namespace qelvo
