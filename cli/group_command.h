#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "embed/file_run.h"  // groupedFilePath

namespace qelvo {

/// qelvo-group [-o DIR] FILE...: one grouping run per file. Returns the exit status:
/// 0 when every file was grouped, 1 when any failed, 2 on a usage error. A progress bar is
/// drawn on `err` only when `errIsTerminal`.
int runGroupCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    bool errIsTerminal);

}  // namespace qelvo
