// libFuzzer entry: every input is read, grouped and written in memory, and checked.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/grouping_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const std::optional<std::string> defect = qelvo::fuzz::checkGrouping(input)) {
    std::fprintf(stderr, "grouping defect: %s\n", defect->c_str());
    std::abort();
  }
  return 0;
}
