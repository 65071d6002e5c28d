#pragma once
#include <cstdint>

#include "classification/optional_value.h"

namespace qelvo {

/// The twelve values of one row of the working table that class assignment reads. Code
/// fields are normalised one-character codes, so a char holds the whole text.
struct GroupingRow {
  char assessmentonly = '9';
  char setting = '9';
  char phase = '9';
  char ageGroup = '9';
  char mhls = '9';
  std::uint8_t groupingStatus = 0;
  OptionalStatus honosComplexityStatus;
  std::uint8_t lsp16ComplexityScore = 0;
  std::uint8_t lsp16ComplexityStatus = 0;
  OptionalDouble honosComplexityScore;
  OptionalDouble honosComplexityThreshold;
  OptionalDouble lsp16ComplexityThreshold;
};

}  // namespace qelvo
