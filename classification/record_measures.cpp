#include "classification/record_measures.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace qelvo {

namespace {

// The one rule behind add_all, add_lsp and the stage loops below. A normalised code is one
// character, so "is one of "0" to "4"" is a test of that one byte; the byte arithmetic is
// exact set membership (every other byte, '\0' included, maps above 4) and lets the
// column loops run on whole vectors of bytes.
constexpr std::uint8_t isHonosItemCode(char code) { return static_cast<unsigned char>(code - '0') <= 4 ? 1 : 0; }
constexpr std::uint8_t isLsp16ItemCode(char code) { return static_cast<unsigned char>(code - '0') <= 3 ? 1 : 0; }
/// The value of a valid LSP-16 code, 0 for any other byte.
constexpr std::uint8_t lsp16ItemValue(char code) {
  return isLsp16ItemCode(code) ? static_cast<std::uint8_t>(code - '0') : 0;
}

/// Counts, per row, the valid codes among `count` item columns starting at field `first`.
void countValid(const GroupingTable& table, std::size_t first, std::size_t count, Column<std::uint8_t>& counts) {
  const std::size_t rows = table.size();
  counts.assign(rows, 0);
  std::uint8_t* __restrict const out = counts.data();
  for (std::size_t f = first; f < first + count; ++f) {
    const char* __restrict const column = table.fields.column(f).data();
    for (std::size_t r = 0; r < rows; ++r) out[r] = static_cast<std::uint8_t>(out[r] + isHonosItemCode(column[r]));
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
  for (char item : items) count += isHonosItemCode(item);
  return count;
}

std::pair<int, int> add_lsp(std::span<const char> items) {
  int sum = 0;
  int status = 0;
  for (char item : items) {
    sum += lsp16ItemValue(item);
    status |= isLsp16ItemCode(item) ^ 1;
  }
  return {sum, status};
}

void computeRecordMeasures(GroupingTable& table) {
  const std::size_t rows = table.size();
  const std::span<const char> setting = std::as_const(table.fields).column(field::setting);
  const std::span<const char> ageGroup = std::as_const(table.fields).column(field::ageGroup);
  const std::span<const char> phase = std::as_const(table.fields).column(field::phase);

  table.groupingStatus.resize(rows);
  for (std::size_t r = 0; r < rows; ++r) table.groupingStatus[r] = groupingStatusOf(setting[r], ageGroup[r]);

  countValid(table, field::honoscaItem01, kHonoscaItems, table.honoscaCount);
  countValid(table, field::honosItem01, kHonosItems, table.honosCount);
  countValid(table, field::honos65Item01, kHonos65Items, table.honos65Count);

  table.honosComplexityStatus.resize(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    table.honosComplexityStatus[r] = honosComplexityStatusOf(phase[r], ageGroup[r], table.honoscaCount[r],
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
    const char* __restrict const column = table.fields.column(f).data();
    for (std::size_t r = 0; r < rows; ++r) {
      score[r] = static_cast<std::uint8_t>(score[r] + lsp16ItemValue(column[r]));
      status[r] = static_cast<std::uint8_t>(status[r] | (isLsp16ItemCode(column[r]) ^ 1));
    }
  }
}

}  // namespace qelvo
