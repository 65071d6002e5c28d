#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "classification/grouping_table.h"

namespace qelvo::test {

/// Reads `content` as an episode file and performs the run's stages on it from
/// "normalise codes" to "complexity scores", as a run does.
GroupingTable stagedTable(std::string_view content);

/// A table of `rows` rows whose fields 1 to 58 all hold `fill`, ready for the stages.
GroupingTable blankTable(std::size_t rows, char fill);

/// Performs the stages from "normalise codes" to "complexity scores" on `table`.
void performStages(GroupingTable& table);

/// The class codes of every record of `content`, as text, from the stages and class
/// assignment.
std::vector<std::string> classCodes(std::string_view content);

}  // namespace qelvo::test
