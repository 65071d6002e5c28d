/*
 * Builds a record from runs of equal fields, and describes a mismatch by sizes, offset and a short
 * excerpt of both strings.
 */
#include "faults/episode_samples.h"

#include <algorithm>

namespace qelvo::faults {

std::string sampleRecord(std::string_view id) {
  std::string line(id);
  // Each comma opens a field: 5 + 13 + 12 + 12 + 16 after the id make 59.
  line += ",3,2,2,2,1";
  line += std::string(13, ',');
  for (int i = 0; i < 12; ++i) line += ",1";
  line += std::string(12, ',');
  for (int i = 0; i < 16; ++i) line += ",3";
  return line;
}

std::string firstDifference(std::string_view actual, std::string_view expected) {
  if (actual == expected) return {};
  // Stops at the shorter end, so the offset never exceeds either size and substr stays in range.
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const auto offset = static_cast<std::size_t>(a - actual.begin());
  auto around = [offset](std::string_view text) {
    const std::size_t from = offset < 20 ? 0 : offset - 20;
    return std::string(text.substr(from, 60));
  };
  return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
         ", first difference at byte " + std::to_string(offset) + ": [" + around(actual) + "] instead of [" +
         around(expected) + "]";
}

}  // namespace qelvo::faults
