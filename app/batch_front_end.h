#pragma once
#include <iosfwd>

namespace qelvo {

/// The batch front end: one run over INPUT_FILE_argv in PathFolder, its grouped file written
/// into the same folder. Prints the failure on `err` and returns 1 when the run fails; with
/// RUN_DEBUG prints the two completion lines on `out`. `startTime` is the program's start.
int runBatch(double startTime, std::ostream& out, std::ostream& err);

}  // namespace qelvo
