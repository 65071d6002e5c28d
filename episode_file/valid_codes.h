#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>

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

}  // namespace qelvo
