#pragma once
// The 92 class codes a record can receive. The reader knows them only to tell a grouped file,
// given in place of an extract, from an extract with too many fields.
#include <algorithm>
#include <array>
#include <string_view>

namespace qelvo {

/// Grouped as the classification lists them: error, assessment only, unrecognised phase,
/// incomplete rating, complexity A and B, with an mhls digit, with an LSP-16 digit.
inline constexpr std::array<std::string_view, 92> kClassCodes = {
    "999Z",
    "101Z", "102Z", "103Z", "201Z", "202Z", "203Z",
    "191Z", "192Z", "193Z", "291Z", "292Z", "293Z",
    "111Z", "113Z", "121Z", "122Z", "123Z", "131Z", "132Z", "133Z", "141Z", "142Z", "143Z",
    "211Z", "212Z", "213Z", "221Z", "222Z", "223Z", "231Z", "232Z", "233Z", "241Z", "242Z", "243Z",
    "111A", "113A", "121A", "122A", "123A", "131A", "132A", "133A", "141A", "142A", "143A",
    "211A", "212A", "213A", "221A", "222A", "223A", "231A", "232A", "233A", "241A", "242A", "243A",
    "111B", "113B", "121B", "122B", "123B", "131B", "132B", "133B", "141B", "142B", "143B",
    "211B", "213B", "221B", "223B", "231B", "233B", "241B", "243B",
    "1121A", "1121B", "1121Z", "1122A", "1122B", "1122Z",
    "212B1", "212B2", "222B1", "222B2", "232B1", "232B2", "242B1", "242B2",
};

/// True when `text` is one of the 92 class codes, exactly (case and spaces count).
constexpr bool isClassCode(std::string_view text) {
  return std::find(kClassCodes.begin(), kClassCodes.end(), text) != kClassCodes.end();
}

}  // namespace qelvo
