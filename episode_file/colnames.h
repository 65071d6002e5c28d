#pragma once
#include <array>
#include <cstddef>
#include <string_view>

namespace qelvo {

/// Number of fields of every episode record.
inline constexpr std::size_t kFieldCount = 59;

/// The ordered names of the 59 fields; field i of every record is named colnames[i].
extern const std::array<std::string_view, kFieldCount> colnames;

/// Field positions (0-based) of the coded fields and the first field of each instrument.
namespace field {
inline constexpr std::size_t id = 0;
inline constexpr std::size_t setting = 1;
inline constexpr std::size_t assessmentonly = 2;
inline constexpr std::size_t ageGroup = 3;
inline constexpr std::size_t phase = 4;
inline constexpr std::size_t mhls = 5;
inline constexpr std::size_t honoscaItem01 = 6;   // 13 items
inline constexpr std::size_t honosItem01 = 19;    // 12 items
inline constexpr std::size_t honos65Item01 = 31;  // 12 items
inline constexpr std::size_t lsp16Item01 = 43;    // 16 items
}  // namespace field

inline constexpr std::size_t kHonoscaItems = 13;
inline constexpr std::size_t kHonosItems = 12;
inline constexpr std::size_t kHonos65Items = 12;
inline constexpr std::size_t kLsp16Items = 16;

/// The coded fields are 1..5, the item fields 6..58.
inline constexpr std::size_t kFirstCodedField = field::setting;
inline constexpr std::size_t kFirstItemField = field::honoscaItem01;
inline constexpr std::size_t kItemFieldCount = kFieldCount - kFirstItemField;  // 53

}  // namespace qelvo
