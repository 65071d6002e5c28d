#include "classification/record_measures.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace qelvo {

namespace {

using ByteTable = std::array<std::uint8_t, 256>;

/// 1 for each of the listed one-character codes, 0 for every other byte.
constexpr ByteTable marks(std::string_view codes) {
  ByteTable table{};
  for (char c : codes) table[static_cast<unsigned char>(c)] = 1;
  return table;
}

// The one rule behind add_all, add_lsp and the stage loops below: a code is valid when
// its byte is marked here. A normalised code is one character, so this is the whole-text
// test "is one of ...".
constexpr ByteTable kHonosItemValid = marks("01234");
constexpr ByteTable kLsp16ItemValid = marks("0123");
constexpr ByteTable kLsp16ItemValue = [] {
  ByteTable table{};
  for (char c : std::string_view("0123")) table[static_cast<unsigned char>(c)] = static_cast<std::uint8_t>(c - '0');
  return table;
}();

constexpr std::uint8_t valid(const ByteTable& table, char code) { return table[static_cast<unsigned char>(code)]; }

/// Adds the validity marks of `count` item columns starting at field `first` to `counts`.
void countValid(const GroupingTable& table, std::size_t first, std::size_t count, std::vector<std::uint8_t>& counts) {
  counts.assign(table.size(), 0);
  for (std::size_t f = first; f < first + count; ++f) {
    const std::span<const char> column = table.fields.column(f);
    for (std::size_t r = 0; r < column.size(); ++r) {
      counts[r] = static_cast<std::uint8_t>(counts[r] + valid(kHonosItemValid, column[r]));
    }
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
  for (char item : items) count += valid(kHonosItemValid, item);
  return count;
}

std::pair<int, int> add_lsp(std::span<const char> items) {
  int sum = 0;
  int status = 0;
  for (char item : items) {
    sum += kLsp16ItemValue[static_cast<unsigned char>(item)];
    status |= valid(kLsp16ItemValid, item) ^ 1;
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
  for (std::size_t f = field::lsp16Item01; f < field::lsp16Item01 + kLsp16Items; ++f) {
    const std::span<const char> column = std::as_const(table.fields).column(f);
    for (std::size_t r = 0; r < rows; ++r) {
      const char item = column[r];
      table.lsp16ComplexityScore[r] =
          static_cast<std::uint8_t>(table.lsp16ComplexityScore[r] + kLsp16ItemValue[static_cast<unsigned char>(item)]);
      table.lsp16ComplexityStatus[r] |= static_cast<std::uint8_t>(valid(kLsp16ItemValid, item) ^ 1);
    }
  }
}

}  // namespace qelvo
