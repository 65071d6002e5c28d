#include "run/normalise.h"

#include <array>
#include <string_view>

namespace qelvo {

namespace {

/// A 256-entry table that keeps the listed code bytes and turns every other byte into '9'.
using CodeMap = std::array<char, 256>;

constexpr CodeMap keep(std::string_view codes) {
  CodeMap map{};
  for (char& c : map) c = '9';
  for (char c : codes) map[static_cast<unsigned char>(c)] = c;
  return map;
}

// The 0 byte of a field that is missing or longer than one byte is in no list, so it
// becomes '9' like every other invalid value.
constexpr CodeMap kSetting = [] {
  CodeMap map = keep("13");
  map['3'] = '2';
  return map;
}();
constexpr CodeMap kAssessmentOnly = keep("12");
constexpr CodeMap kAgeGroup = keep("123");
constexpr CodeMap kPhase = keep("1234");
constexpr CodeMap kMhls = keep("12");
constexpr CodeMap kHonosItem = keep("01234");
constexpr CodeMap kLsp16Item = keep("0123");

void apply(std::span<char> column, const CodeMap& map) {
  for (char& c : column) c = map[static_cast<unsigned char>(c)];
}

}  // namespace

void normaliseCodes(GroupingTable& table) {
  apply(table.fields.column(field::setting), kSetting);
  apply(table.fields.column(field::assessmentonly), kAssessmentOnly);
  apply(table.fields.column(field::ageGroup), kAgeGroup);
  apply(table.fields.column(field::phase), kPhase);
  apply(table.fields.column(field::mhls), kMhls);
}

void normaliseItems(GroupingTable& table) {
  for (std::size_t f = kFirstItemField; f < kFieldCount; ++f) {
    const bool lsp = colnames[f].starts_with("lsp");
    apply(table.fields.column(f), lsp ? kLsp16Item : kHonosItem);
  }
}

}  // namespace qelvo
