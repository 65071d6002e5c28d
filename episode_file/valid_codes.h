#pragma once
// The rules of the fields that every layer from the reader up applies: which codes each field
// keeps, and the instruments whose items the item fields are. The reader counts invalid values
// by them as it reads, so they live here, below everything that groups or reports.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "episode_file/colnames.h"

namespace qelvo {

/// The codes that normalisation keeps in each field, as sets of code forms (see
/// CodeColumns): bit v for the one-digit text v. Every other value of a coded or item field
/// becomes "9"; `id` has no codes.
inline constexpr std::array<std::uint16_t, kFieldCount> kValidCodeForms = [] {
  std::array<std::uint16_t, kFieldCount> forms{};
  const auto digits = [](std::initializer_list<int> list) {
    std::uint16_t set = 0;
    for (const int d : list) set = static_cast<std::uint16_t>(set | 1u << d);
    return set;
  };
  forms[field::setting] = digits({1, 3});
  forms[field::assessmentonly] = digits({1, 2});
  forms[field::ageGroup] = digits({1, 2, 3});
  forms[field::phase] = digits({1, 2, 3, 4});
  forms[field::mhls] = digits({1, 2});
  for (std::size_t f = kFirstItemField; f < kFieldCount; ++f) {
    forms[f] = f >= field::lsp16Item01 ? digits({0, 1, 2, 3}) : digits({0, 1, 2, 3, 4});
  }
  return forms;
}();

/// The highest valid code of field f (1 to 58): the item fields keep every value from 0 up to it.
constexpr std::uint8_t highestValidCode(std::size_t f) {
  return static_cast<std::uint8_t>(std::bit_width(kValidCodeForms[f]) - 1);
}

/// An instrument: its name as the report and the problem list give it, and its items, which
/// are consecutive fields.
struct Instrument {
  std::string_view name;
  std::size_t firstItem;
  std::size_t items;
};

/// The instruments in field order; the working table's item vector sources (HoNOSCA, HoNOS,
/// HoNOS 65+) are indexes into it.
inline constexpr std::array<Instrument, 4> kInstrumentList{{
    {"HoNOSCA", field::honoscaItem01, kHonoscaItems},
    {"HoNOS", field::honosItem01, kHonosItems},
    {"HoNOS 65+", field::honos65Item01, kHonos65Items},
    {"LSP-16", field::lsp16Item01, kLsp16Items},
}};

/// The instrument (0 to 3) of item field f.
constexpr std::size_t instrumentOfItem(std::size_t f) {
  std::size_t i = 0;
  while (i + 1 < kInstrumentList.size() && f >= kInstrumentList[i + 1].firstItem) ++i;
  return i;
}

}  // namespace qelvo
