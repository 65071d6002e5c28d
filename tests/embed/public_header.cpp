// Compiled with only embed/grouper.h on the include path (see CMakeLists.txt).
#include "embed/grouper.h"

std::size_t publicHeaderRecords() {
  qelvo::embed::Records records;
  return records.size() + qelvo::embed::fieldNames().size();
}
