#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "embed/file_run.h"  // groupedFilePath

namespace qelvo {

/// qelvo-group [-o DIR] FILE...: one grouping run per file. Returns the exit status:
/// 0 when every file was grouped, 1 when any failed, 2 on a usage error. A progress bar as
/// wide as `terminalColumns` is drawn on `err` when that is not 0 (`err` is a terminal).
int runGroupCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, int terminalColumns);

}  // namespace qelvo
