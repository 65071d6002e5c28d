#pragma once
#include <iosfwd>
#include <string>

namespace qelvo {

/// What the batch front end works with; start-up fills it from the build-time settings.
struct BatchSettings {
  std::string pathFolder;     // PathFolder
  std::string inputFileName;  // INPUT_FILE_argv
  bool debug = false;         // RUN_DEBUG
  double startTime = 0;       // start_time
};

/// The batch front end: one run over the input file in the folder, its grouped file written
/// into the same folder. Prints the failure on `err` and returns 1 when the run fails; with
/// debug on, prints the two completion lines on `out`.
int runBatch(const BatchSettings& settings, std::ostream& out, std::ostream& err);

}  // namespace qelvo
