#pragma once
#include <iosfwd>
#include <string>

namespace qelvo {

/// qelvo-group --explain LINE FILE: prints on `out` how the record that starts on line LINE
/// of FILE is graded, its class code alone on the last line, and writes no file. Returns the
/// exit status: 0 explained, 1 when the file cannot be read or is refused (as a failed run),
/// 2 when LINE is no line number or no record starts on it.
int runExplainCommand(const std::string& lineText, const std::string& file, std::ostream& out, std::ostream& err);

}  // namespace qelvo
