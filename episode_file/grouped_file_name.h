#pragma once
#include <string>
#include <string_view>

namespace qelvo {

/// The grouped file's name (no folder) for an input path: its stem plus "_grouped.csv".
std::string groupedFileName(std::string_view inputPath);

/// The platform's path separator: '\\' on Windows, '/' elsewhere.
char pathSeparator();

}  // namespace qelvo
