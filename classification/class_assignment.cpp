#include "classification/class_assignment.h"

namespace qelvo {

std::vector<ClassCode> assignClassCodes(const GroupingTable& table, const WeightTable& /*weights*/) {
  return std::vector<ClassCode>(table.size());
}

}  // namespace qelvo
