#pragma once
#include <array>
#include <cstddef>

#include "classification/key_text.h"
#include "classification/optional_value.h"

namespace qelvo {

/// Number of item positions of a HoNOS item vector, and so of weights per row.
inline constexpr std::size_t kItemPositions = 13;

/// One row of the weight table: three text keys and 16 values, an absent value missing.
struct WeightRow {
  KeyText setting;   // "1", "2"
  KeyText phase;     // "1" to "4"
  KeyText ageGroup;  // "1" to "3"
  /// honosWeight01 to honosWeight13, the weights of item positions 1 to 13.
  std::array<OptionalDouble, kItemPositions> honosWeight;
  OptionalDouble honosRescalingFactor;
  OptionalDouble honosComplexityThreshold;
  OptionalDouble lsp16ComplexityThreshold;
};

}  // namespace qelvo
