#include "classification/normalise.h"

#include <array>
#include <cstdint>

#include "episode_file/valid_codes.h"

namespace qelvo {

namespace {

/// What normalisation makes of each half-byte value of one field (see CodeColumns).
using DigitMap = std::array<std::uint8_t, 16>;

/// Keeps the valid codes of field f and turns every other value into 9; kMissing and
/// kNotDigit (a text that is not one digit) are no valid code and become 9 too.
constexpr DigitMap keep(std::size_t f) {
  DigitMap map{};
  for (std::size_t v = 0; v < map.size(); ++v) {
    map[v] = (kValidCodeForms[f] >> v & 1u) != 0 ? static_cast<std::uint8_t>(v) : std::uint8_t{9};
  }
  return map;
}

constexpr DigitMap kUnchanged = [] {
  DigitMap map{};
  for (std::size_t v = 0; v < map.size(); ++v) map[v] = static_cast<std::uint8_t>(v);
  return map;
}();
constexpr DigitMap kSetting = [] {
  DigitMap map = keep(field::setting);
  map[3] = 2;
  return map;
}();
constexpr DigitMap kAssessmentOnly = keep(field::assessmentonly);
constexpr DigitMap kAgeGroup = keep(field::ageGroup);
constexpr DigitMap kPhase = keep(field::phase);
constexpr DigitMap kMhls = keep(field::mhls);

/// The map of each field 1 to 58 in one stage (index 0 unused).
using FieldMaps = std::array<const DigitMap*, kFieldCount>;

/// Applies every field's map to rows `first` to `first + count`, one byte (two fields) at a time.
void applyMaps(CodeColumns& fields, const FieldMaps& maps, std::size_t first, std::size_t count) {
  for (std::size_t c = 0; c < CodeColumns::kByteColumns; ++c) {
    const DigitMap& low = *maps[2 * c + 1];
    const DigitMap& high = *maps[2 * c + 2];
    if (&low == &kUnchanged && &high == &kUnchanged) continue;
    std::array<std::uint8_t, 256> byteMap{};
    for (std::size_t b = 0; b < byteMap.size(); ++b) byteMap[b] = static_cast<std::uint8_t>(low[b & 0x0F] | high[b >> 4] << 4);
    for (std::uint8_t& byte : fields.byteColumn(c).subspan(first, count)) byte = byteMap[byte];
  }
}

FieldMaps unchanged() {
  FieldMaps maps{};
  maps.fill(&kUnchanged);
  return maps;
}

/// The maps of stage "normalise codes".
FieldMaps codeMaps() {
  FieldMaps maps = unchanged();
  maps[field::setting] = &kSetting;
  maps[field::assessmentonly] = &kAssessmentOnly;
  maps[field::ageGroup] = &kAgeGroup;
  maps[field::phase] = &kPhase;
  maps[field::mhls] = &kMhls;
  return maps;
}

}  // namespace

std::array<std::uint8_t, 16> normalisedCodeForms(std::size_t f) { return *codeMaps()[f]; }

void normaliseCodes(GroupingTable& table) { normaliseCodes(table, 0, table.size()); }

void normaliseCodes(GroupingTable& table, std::size_t first, std::size_t count) {
  applyMaps(table.fields, codeMaps(), first, count);
}

void normaliseItems(GroupingTable& table) { normaliseItems(table, 0, table.size()); }

void normaliseItems(GroupingTable& table, std::size_t first, std::size_t count) {
  // Every item rule keeps the values from 0 up to a highest one and makes the rest 9, which
  // a compare does for 16 bytes at a time where a table lookup takes one byte at a time.
  for (std::size_t c = CodeColumns::byteColumnOf(kFirstItemField); c < CodeColumns::kByteColumns; ++c) {
    const std::size_t low = 2 * c + 1;
    const std::uint8_t lowHighest = low >= kFirstItemField ? highestValidCode(low) : 15;  // 15: no item, kept
    const std::uint8_t highHighest = highestValidCode(low + 1);
    for (std::uint8_t& byte : table.fields.byteColumn(c).subspan(first, count)) {
      const std::uint8_t lowValue = byte & 0x0F;
      const std::uint8_t highValue = byte >> 4;
      byte = static_cast<std::uint8_t>((lowValue > lowHighest ? 9 : lowValue) | (highValue > highHighest ? 9 : highValue) << 4);
    }
  }
}

}  // namespace qelvo
