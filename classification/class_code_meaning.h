#pragma once
#include <string>
#include <string_view>

namespace qelvo {

/// What a class code says, position by position, in one line of the domain's own terms:
/// "222B1" gives "setting 2, phase 2, age group 2 (HoNOS items), complexity B (...), LSP-16
/// digit 1 (...)". Empty for a text that is not one of the 92 class codes.
std::string describeClassCode(std::string_view code);

}  // namespace qelvo
