#pragma once
#include <string>
#include <string_view>

namespace qelvo {

/// The grouped file's name (no folder) for an input path: its stem plus "_grouped.csv".
std::string groupedFileName(std::string_view inputPath);

/// A report's name (no folder) for an input path: the same stem plus "_report." and the
/// extension ("html" gives "input_report.html").
std::string reportFileName(std::string_view inputPath, std::string_view extension);

/// The problem list's name (no folder) for an input path: the same stem plus "_problems.csv".
std::string problemListFileName(std::string_view inputPath);

/// The platform's path separator: '\\' on Windows, '/' elsewhere.
char pathSeparator();

}  // namespace qelvo
