#include "classification/record_measures.h"

namespace qelvo {

int add_all(std::span<const char> /*items*/) { return 0; }
std::pair<int, int> add_lsp(std::span<const char> /*items*/) { return {0, 0}; }
void computeRecordMeasures(GroupingTable& /*table*/) {}
void computeLsp16Measures(GroupingTable& /*table*/) {}

}  // namespace qelvo
