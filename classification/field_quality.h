#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "classification/grouping_table.h"
#include "episode_file/valid_codes.h"
#include "platform/column_memory.h"

namespace qelvo {

/// What the fields of a run's records held before normalisation, counted over the code
/// columns (see CodeColumns).
struct FieldQuality {
  /// Per coded field and the first item field: the records whose code form is each
  /// half-byte value (a digit, kMissing or kNotDigit).
  std::array<std::array<std::uint64_t, 16>, kFirstItemField + 1> ofValue{};
  /// Per item field (the others 0): the records whose value is neither valid nor missing.
  std::array<std::uint64_t, kFieldCount> invalidItems{};

  /// The instruments (kInstrumentList), and which of them each row rated (at least one item
  /// not missing): bit i of a row's mark for instrument i.
  static constexpr std::size_t kInstruments = kInstrumentList.size();
  /// Bit 4 of a row's mark: the row holds a code that no rule of its field accepts (missing
  /// values aside).
  static constexpr std::uint8_t kInvalidMark = 0x10;
  std::array<std::uint64_t, kInstruments> rated{};

};

/// Whether code form `value` is a valid code of field f (1 to 58), as normalisation keeps it.
bool isValidCodeForm(std::size_t f, std::uint8_t value);

/// Stage "normalise codes", counting on the way: counts the code forms of the coded fields
/// (and of the first item, which shares their last byte column) into `quality` and gives
/// each row its mark from them, then normalises the codes (normaliseCodes), a block of rows
/// at a time. The marks come from `memory`.
Column<std::uint8_t> countAndNormaliseCodes(GroupingTable& table, FieldQuality& quality,
                                            std::pmr::memory_resource& memory);

/// Stage "normalise items" (its first half), counting on the way: counts the invalid values
/// of the other items into `quality`, adds to each row's mark which instruments it rated and
/// whether an item is invalid, counts the rows that rated each instrument, then normalises
/// the items (normaliseItems), a block of rows at a time. Comes after countAndNormaliseCodes,
/// with its marks.
void countAndNormaliseItems(GroupingTable& table, FieldQuality& quality, std::span<std::uint8_t> marks);

}  // namespace qelvo
