/*
 * Holds the weight table as compile-time constants and turns it, once per process, into the forms
 * the stages read. The constructor fills typed rows with text keys, a parallel array of plain
 * doubles for the weighted sums, and a small index that leads from three key characters to a row
 * number. Row numbers are positions in the constant array and fit one byte, with kNoWeightRow
 * standing for no match. The index is built last, since it reads the key texts of the finished
 * rows.
 */
#include "classification/weight_table.h"

#include <charconv>

namespace qelvo {

namespace {

// A row written with fewer values still compiles and its tail becomes missing, while one with too
// many does not compile.
constexpr std::size_t kColumns = 19;  // 3 keys, 13 weights, factor, two thresholds
// Stands in the 13th weight of every row for age groups 2 and 3, whose vectors have 12 items, and
// where a row has no LSP-16 threshold.
constexpr OptionalDouble absent{};

// setting, phase, ageGroup, honosWeight01..13, honosRescalingFactor,
// honosComplexityThreshold, lsp16ComplexityThreshold
constexpr OptionalDouble kConstantRows[WeightTable::kRowCount][kColumns] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 17, absent},
    {1, 1, 2, 1.6, 0.6, 0.6, 0.8, 0.8, 1.6, 0.4, 0.4, 0.6, 0.6, 0.6, 0.6, absent, 1.3043, 14, absent},
    {1, 1, 3, 1.2, 0.8, 0.8, 1.2, 1.2, 1.2, 0.8, 0.8, 1, 1, 1, 1, absent, 1, 15, absent},
    {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 12, absent},
    {1, 2, 2, 1.4, 1.2, 1.2, 1.4, 1.4, 1.4, 0.6, 0.6, 0.6, 0.6, 0.6, 0.6, absent, 1.0345, 10, absent},
    {1, 2, 3, 1.2, 0.8, 0.8, 1.2, 1.2, 1.2, 0.8, 0.8, 1, 1, 1, 1, absent, 1, 11, absent},
    {1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 12, absent},
    {1, 3, 2, 1.2, 1, 1, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2, absent, 0.8571, 11, absent},
    {1, 3, 3, 1.2, 0.8, 0.8, 1.2, 1.2, 1.2, 0.8, 0.8, 1, 1, 1, 1, absent, 1, 11, absent},
    {1, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, absent},
    {1, 4, 2, 1, 0.6, 0.6, 1.4, 1.4, 1, 0.8, 0.8, 1.4, 1.4, 0.6, 0.6, absent, 1.0345, 8, absent},
    {1, 4, 3, 1.2, 0.8, 0.8, 1.2, 1.2, 1.2, 0.8, 0.8, 1, 1, 1, 1, absent, 1, 8, absent},
    {2, 1, 1, 1.2, 1, 1, 1, 1, 1, 1.2, 0.8, 0.8, 1, 1, 0.8, 0.8, 1.0317, 26, absent},
    {2, 1, 2, 1.6, 0.6, 0.6, 0.6, 0.6, 1.6, 1.2, 1.2, 0.6, 0.6, 0.6, 0.6, absent, 1.1538, 20, 15},
    {2, 1, 3, 0.8, 1, 1, 1.2, 1.2, 0.8, 1.2, 1.2, 0.8, 0.8, 1, 1, absent, 1, 19, absent},
    {2, 2, 1, 1.2, 1, 1, 1, 1, 1, 1.2, 0.8, 0.8, 1, 1, 0.8, 0.8, 1.0317, 23, absent},
    {2, 2, 2, 0.8, 0.8, 0.8, 1.2, 1.2, 0.8, 0.8, 0.8, 1, 1, 1, 1, absent, 1.0714, 18, 12},
    {2, 2, 3, 0.8, 1, 1, 1.2, 1.2, 0.8, 1.2, 1.2, 0.8, 0.8, 1, 1, absent, 1, 15, absent},
    {2, 3, 1, 1.2, 1, 1, 1, 1, 1, 1.2, 0.8, 0.8, 1, 1, 0.8, 0.8, 1.0317, 26, absent},
    {2, 3, 2, 1.4, 1.2, 1.2, 1, 1, 1.4, 0.6, 0.6, 0.6, 0.6, 0.6, 0.6, absent, 1.1111, 18, 15},
    {2, 3, 3, 0.8, 1, 1, 1.2, 1.2, 0.8, 1.2, 1.2, 0.8, 0.8, 1, 1, absent, 1, 15, absent},
    {2, 4, 1, 1.2, 1, 1, 1, 1, 1, 1.2, 0.8, 0.8, 1, 1, 0.8, 0.8, 1.0317, 22, absent},
    {2, 4, 2, 0.6, 1.2, 1.2, 0.6, 0.6, 0.6, 1.4, 1.4, 0.6, 0.6, 0.6, 0.6, absent, 1.2, 16, 13},
    {2, 4, 3, 0.8, 1, 1, 1.2, 1.2, 0.8, 1.2, 1.2, 0.8, 0.8, 1, 1, absent, 1, 18, absent},
};

/// A key value as text: its whole number in decimal digits, as the normalised fields hold it.
KeyText keyText(OptionalDouble value) {
  // Room for the four characters a KeyText can hold. The value must be present and fit: a missing
  // one is a NaN, which has no whole-number conversion.
  char digits[4];
  const auto written = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value.value()));
  return KeyText(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
}

}  // namespace

const WeightTable& WeightTable::instance() {
  // Built on the first call; the language makes concurrent first calls wait for that one
  // construction.
  static const WeightTable table;
  return table;
}

WeightTable::WeightTable() {
  for (std::size_t i = 0; i < kRowCount; ++i) {
    const OptionalDouble* values = kConstantRows[i];
    WeightRow& row = rows_[i];
    row.setting = keyText(values[0]);
    row.phase = keyText(values[1]);
    row.ageGroup = keyText(values[2]);
    for (std::size_t w = 0; w < kItemPositions; ++w) {
      row.honosWeight[w] = values[3 + w];
      // A missing weight must become 0 here, because even an item of 0 times NaN is NaN and would
      // spoil the whole sum.
      summandWeights_[i][w] = values[3 + w].hasValue() ? values[3 + w].value() : 0.0;
    }
    // The three keys and 13 weights take columns 0 to 15, so the factor is at 16.
    row.honosRescalingFactor = values[16];
    row.honosComplexityThreshold = values[17];
    row.lsp16ComplexityThreshold = values[18];
  }
  // rows_[kRowCount] and summandWeights_[kRowCount] stay as initialised: missing and 0.

  // The lookup behind find(char, char, char): one-character key texts get slots, and each
  // row is entered under the slots of its keys.
  constexpr std::uint8_t kOther = kKeySlots - 1;
  // Every character that is in no key shares this last slot.
  keySlot_.fill(kOther);
  std::uint8_t slots = 0;
  for (std::size_t i = 0; i < kRowCount; ++i) {
    for (const KeyText* key : {&rows_[i].setting, &rows_[i].phase, &rows_[i].ageGroup}) {
      if (key->view().size() != 1) continue;
      std::uint8_t& slot = keySlot_[static_cast<unsigned char>(key->view()[0])];
      // One numbering serves all three keys: "1" gets slot 0 whether it is a setting, phase or age
      // group, then "2", "3" and "4" follow as they first appear. The bound keeps kOther from
      // being handed out as an ordinary slot.
      if (slot == kOther && slots < kOther) slot = slots++;
    }
  }
  // Combinations that no row enters, those with kOther included, keep this value.
  rowOfSlots_.fill(GroupingTable::kNoWeightRow);
  for (std::size_t i = 0; i < kRowCount; ++i) {
    const WeightRow& row = rows_[i];
    if (row.setting.view().size() != 1 || row.phase.view().size() != 1 || row.ageGroup.view().size() != 1) continue;
    const std::size_t s = keySlot_[static_cast<unsigned char>(row.setting.view()[0])];
    const std::size_t p = keySlot_[static_cast<unsigned char>(row.phase.view()[0])];
    const std::size_t a = keySlot_[static_cast<unsigned char>(row.ageGroup.view()[0])];
    if (s == kOther || p == kOther || a == kOther) continue;
    // Setting 2, phase 1, age group 3 has slots 1, 0 and 2, so row 14 goes to cell kKeySlots *
    // kKeySlots + 2. Keys must be unique: a later duplicate would overwrite the cell, whereas the
    // text search returns the first.
    rowOfSlots_[(s * kKeySlots + p) * kKeySlots + a] = static_cast<std::uint8_t>(i);
  }
}

// Compares whole texts row by row, so it needs no slots and also handles keys that are not one
// character long.
std::uint8_t WeightTable::find(std::string_view setting, std::string_view phase, std::string_view ageGroup) const {
  for (std::size_t i = 0; i < kRowCount; ++i) {
    const WeightRow& row = rows_[i];
    if (row.setting == setting && row.phase == phase && row.ageGroup == ageGroup) return static_cast<std::uint8_t>(i);
  }
  return GroupingTable::kNoWeightRow;
}

}  // namespace qelvo
