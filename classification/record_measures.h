#pragma once
#include <span>
#include <utility>

#include "classification/grouping_table.h"

namespace qelvo {

/// How many of the item codes are one of "0" to "4".
int add_all(std::span<const char> items);
/// The sum of the LSP-16 item codes that are one of "0" to "3", and 1 when any is not (else 0).
std::pair<int, int> add_lsp(std::span<const char> items);

/// Stage "normalise items", second half: groupingStatus, the three item counts and
/// honosComplexityStatus of every row, in that order.
void computeRecordMeasures(GroupingTable& table);
/// Stage "LSP-16": lsp16ComplexityScore and lsp16ComplexityStatus of every row.
void computeLsp16Measures(GroupingTable& table);

}  // namespace qelvo
