#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "classification/grouping_table.h"

namespace qelvo {

/// Stage "normalise codes": setting (with "3" becoming "2"), assessmentonly, ageGroup,
/// phase and mhls of every row.
void normaliseCodes(GroupingTable& table);
/// Stage "normalise items", first half: the 53 item fields of every row.
void normaliseItems(GroupingTable& table);

/// The same for `count` rows from row `first` only: a pass that does more with each block
/// of rows normalises it while the block is in the processor's cache.
void normaliseCodes(GroupingTable& table, std::size_t first, std::size_t count);
void normaliseItems(GroupingTable& table, std::size_t first, std::size_t count);

/// What stage "normalise codes" makes of each half-byte value of field f (1 to 58); a field
/// it leaves alone keeps every value. For loops that normalise by table lookups of their own.
std::array<std::uint8_t, 16> normalisedCodeForms(std::size_t f);

}  // namespace qelvo
