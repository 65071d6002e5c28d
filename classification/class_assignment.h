#pragma once
#include <cstddef>
#include <vector>

#include "episode_file/class_code.h"
#include "classification/grouping_row.h"
#include "classification/weight_table.h"
#include "classification/grouping_table.h"

namespace qelvo {

/// The class code of one row: base code, mhls digit, LSP-16 digit, then "999Z" for a row
/// whose setting or age group is invalid.
ClassCode qelvoV1Code(const GroupingRow& row);

/// The class code of the row at `position` of the table, read with its joined WeightRow.
ClassCode qelvo(const GroupingTable& table, const WeightTable& weights, std::size_t position);

/// Stage "class codes": the class code of every row, in row order (the column qelvov11).
Column<ClassCode> assignClassCodes(const GroupingTable& table, const WeightTable& weights);

}  // namespace qelvo
