#include "classification/record_measures.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace qelvo {

namespace {

// The one rule behind add_all, add_lsp and the stage loops below, on half-byte values (see
// CodeColumns): a code is valid when its value is at most 4 (3 for LSP-16); kNotDigit,
// and every byte that is no digit, lies above.
constexpr std::uint8_t isHonosItemValue(std::uint8_t value) { return value <= 4 ? 1 : 0; }
constexpr std::uint8_t isLsp16ItemValue(std::uint8_t value) { return value <= 3 ? 1 : 0; }
/// The value of a valid LSP-16 code, 0 for any other.
constexpr std::uint8_t lsp16ItemValue(std::uint8_t value) { return isLsp16ItemValue(value) ? value : 0; }
/// A one-character code text as such a value.
constexpr std::uint8_t valueOf(char code) { return static_cast<std::uint8_t>(code - '0'); }

/// Calls `visit(value, r)` with field f's half-byte value of every row r. The shift is a
/// constant in each loop, so that the compiler turns the loops into vector code.
template <class Visit>
void forEachValue(const GroupingTable& table, std::size_t f, Visit visit) {
  const std::uint8_t* __restrict const column = table.fields.byteColumn(CodeColumns::byteColumnOf(f)).data();
  const std::size_t rows = table.size();
  if (CodeColumns::shiftOf(f) == 0) {
    for (std::size_t r = 0; r < rows; ++r) visit(static_cast<std::uint8_t>(column[r] & 0x0F), r);
  } else {
    for (std::size_t r = 0; r < rows; ++r) visit(static_cast<std::uint8_t>(column[r] >> 4), r);
  }
}

/// Counts, per row, the valid codes among `count` item fields starting at field `first`.
void countValid(const GroupingTable& table, std::size_t first, std::size_t count, Column<std::uint8_t>& counts) {
  counts.assign(table.size(), 0);
  std::uint8_t* const out = counts.data();
  for (std::size_t f = first; f < first + count; ++f) {
    forEachValue(table, f, [out](std::uint8_t value, std::size_t r) {
      std::uint8_t* __restrict const counted = out;
      counted[r] = static_cast<std::uint8_t>(counted[r] + isHonosItemValue(value));
    });
  }
}

std::uint8_t groupingStatusOf(char setting, char ageGroup) {
  if (setting != '1' && setting != '2') return 1;
  if (ageGroup != '1' && ageGroup != '2' && ageGroup != '3') return 2;
  return 0;
}

OptionalStatus honosComplexityStatusOf(char phase, char ageGroup, std::uint8_t honoscaCount,
                                       std::uint8_t honosCount, std::uint8_t honos65Count) {
  if (phase == '7' || phase == '9') return 9;
  switch (ageGroup) {
    case '1': return static_cast<std::uint8_t>(honoscaCount == kHonoscaItems ? 0u : 1u);
    case '2': return static_cast<std::uint8_t>(honosCount == kHonosItems ? 0u : 2u);
    case '3': return static_cast<std::uint8_t>(honos65Count == kHonos65Items ? 0u : 3u);
    default: return {};  // no instrument belongs to an invalid age group
  }
}

}  // namespace

int add_all(std::span<const char> items) {
  int count = 0;
  for (char item : items) count += isHonosItemValue(valueOf(item));
  return count;
}

std::pair<int, int> add_lsp(std::span<const char> items) {
  int sum = 0;
  int status = 0;
  for (char item : items) {
    sum += lsp16ItemValue(valueOf(item));
    status |= isLsp16ItemValue(valueOf(item)) ^ 1;
  }
  return {sum, status};
}

void computeRecordMeasures(GroupingTable& table) {
  const std::size_t rows = table.size();
  const CodeColumns& fields = table.fields;

  table.groupingStatus.resize(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    table.groupingStatus[r] = groupingStatusOf(fields.code(field::setting, r), fields.code(field::ageGroup, r));
  }

  countValid(table, field::honoscaItem01, kHonoscaItems, table.honoscaCount);
  countValid(table, field::honosItem01, kHonosItems, table.honosCount);
  countValid(table, field::honos65Item01, kHonos65Items, table.honos65Count);

  table.honosComplexityStatus.resize(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    table.honosComplexityStatus[r] =
        honosComplexityStatusOf(fields.code(field::phase, r), fields.code(field::ageGroup, r), table.honoscaCount[r],
                                table.honosCount[r], table.honos65Count[r]);
  }
}

void computeLsp16Measures(GroupingTable& table) {
  const std::size_t rows = table.size();
  table.lsp16ComplexityScore.assign(rows, 0);
  table.lsp16ComplexityStatus.assign(rows, 0);
  std::uint8_t* __restrict const score = table.lsp16ComplexityScore.data();
  std::uint8_t* __restrict const status = table.lsp16ComplexityStatus.data();
  for (std::size_t f = field::lsp16Item01; f < field::lsp16Item01 + kLsp16Items; ++f) {
    forEachValue(table, f, [score, status](std::uint8_t value, std::size_t r) {
      score[r] = static_cast<std::uint8_t>(score[r] + lsp16ItemValue(value));
      status[r] = static_cast<std::uint8_t>(status[r] | (isLsp16ItemValue(value) ^ 1));
    });
  }
}

}  // namespace qelvo
