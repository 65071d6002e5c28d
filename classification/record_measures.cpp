#include "classification/record_measures.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace qelvo {

namespace {

// The one rule behind add_all, add_lsp and the stage loops below, on half-byte values (see
// CodeColumns): a code is valid when its value is at most 4 (3 for LSP-16); kMissing and
// kNotDigit lie above.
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

constexpr std::uint8_t groupingStatusOf(char setting, char ageGroup) {
  if (setting != '1' && setting != '2') return 1;
  if (ageGroup != '1' && ageGroup != '2' && ageGroup != '3') return 2;
  return 0;
}

constexpr OptionalStatus honosComplexityStatusOf(char phase, char ageGroup, std::uint8_t honoscaCount,
                                                 std::uint8_t honosCount, std::uint8_t honos65Count) {
  if (phase == '7' || phase == '9') return 9;
  switch (ageGroup) {
    case '1': return static_cast<std::uint8_t>(honoscaCount == kHonoscaItems ? 0u : 1u);
    case '2': return static_cast<std::uint8_t>(honosCount == kHonosItems ? 0u : 2u);
    case '3': return static_cast<std::uint8_t>(honos65Count == kHonos65Items ? 0u : 3u);
    default: return {};  // no instrument belongs to an invalid age group
  }
}

// The stage loops look both statuses up by the fields' half-byte values, in tables made
// from the two functions above: the codes of a file go either way at random, so that
// branching on them costs more than the rules themselves.

/// A half-byte value as CodeColumns::code gives it.
constexpr char codeOf(unsigned value) {
  return value > 9 ? '\0' : static_cast<char>('0' + value);
}

/// groupingStatusOf for setting value s and age-group value a, at s * 16 + a.
constexpr auto kGroupingStatus = [] {
  std::array<std::uint8_t, 256> status{};
  for (unsigned s = 0; s < 16; ++s) {
    for (unsigned a = 0; a < 16; ++a) status[s << 4 | a] = groupingStatusOf(codeOf(s), codeOf(a));
  }
  return status;
}();

/// honosComplexityStatusOf reads a count only to see whether it is complete: bit 0, 1 or 2
/// of `complete` says so of the HoNOSCA, HoNOS or HoNOS 65+ count.
constexpr std::size_t honosStatusIndex(unsigned phase, unsigned ageGroup, unsigned complete) {
  return phase << 7 | ageGroup << 3 | complete;
}
constexpr auto kHonosComplexityStatus = [] {
  std::array<OptionalStatus, 16 * 16 * 8> status{};
  for (unsigned p = 0; p < 16; ++p) {
    for (unsigned a = 0; a < 16; ++a) {
      for (unsigned c = 0; c < 8; ++c) {
        status[honosStatusIndex(p, a, c)] = honosComplexityStatusOf(
            codeOf(p), codeOf(a), static_cast<std::uint8_t>(c & 1 ? kHonoscaItems : 0),
            static_cast<std::uint8_t>(c & 2 ? kHonosItems : 0), static_cast<std::uint8_t>(c & 4 ? kHonos65Items : 0));
      }
    }
  }
  return status;
}();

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
    table.groupingStatus[r] = kGroupingStatus[fields.digit(field::setting, r) << 4 | fields.digit(field::ageGroup, r)];
  }

  countValid(table, field::honoscaItem01, kHonoscaItems, table.honoscaCount);
  countValid(table, field::honosItem01, kHonosItems, table.honosCount);
  countValid(table, field::honos65Item01, kHonos65Items, table.honos65Count);

  table.honosComplexityStatus.resize(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    const unsigned complete = (table.honoscaCount[r] == kHonoscaItems ? 1u : 0u) |
                              (table.honosCount[r] == kHonosItems ? 2u : 0u) |
                              (table.honos65Count[r] == kHonos65Items ? 4u : 0u);
    table.honosComplexityStatus[r] = kHonosComplexityStatus[honosStatusIndex(
        fields.digit(field::phase, r), fields.digit(field::ageGroup, r), complete)];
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
