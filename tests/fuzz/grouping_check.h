#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qelvo::fuzz {

/// Reads `input` as an episode file in memory, groups it and writes the grouped lines in
/// memory, checking on the way that the run either refuses the input with a one-line
/// message naming the file and the right line, or groups it so that reading the grouped
/// lines back gives every record's 59 texts as read and a valid class code. Returns what
/// went wrong, or nothing when every check holds.
std::optional<std::string> checkGrouping(std::string_view input);

}  // namespace qelvo::fuzz
