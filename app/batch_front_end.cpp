/*
 * Turns the settings into one grouping run and its outcome into an exit status: 0 on success, 1
 * after a failure message.
 */
#include "app/batch_front_end.h"

#include <ostream>

#include "episode_file/grouped_file_name.h"
#include "run/grouping_run.h"
#include "report/number_format.h"

namespace qelvo {

int runBatch(const BatchSettings& settings, std::ostream& out, std::ostream& err) {
  RunRequest request;
  request.inputPath = settings.pathFolder + pathSeparator() + settings.inputFileName;
  request.outputPath = settings.pathFolder + pathSeparator() + groupedFileName(settings.inputFileName);

  const Result<GroupingResult> result = GroupingRun::perform(request);
  if (!result) {
    err << result.error().message() << '\n';
    return 1;
  }
  // Read only once the run has succeeded; the span since startTime also covers the table building
  // that main does first.
  const double endTime = wallClockSeconds();
  if (settings.debug) {
    out << "our grouper has finished running\n" << timingLine(result->size(), endTime - settings.startTime) << '\n';
  }
  return 0;
}

}  // namespace qelvo
