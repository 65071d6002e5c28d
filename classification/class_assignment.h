#pragma once
#include <vector>

#include "classification/class_code.h"
#include "classification/weight_table.h"
#include "run/grouping_table.h"

namespace qelvo {

/// Stage "class codes": the class code of every row, in row order (the column qelvov11).
std::vector<ClassCode> assignClassCodes(const GroupingTable& table, const WeightTable& weights);

}  // namespace qelvo
