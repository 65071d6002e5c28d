#include "app/batch_front_end.h"

#include <ostream>
#include <string>

#include "run/build_settings.h"
#include "run/grouped_file_name.h"
#include "run/grouping_run.h"
#include "run/number_format.h"

namespace qelvo {

int runBatch(double startTime, std::ostream& out, std::ostream& err) {
  const std::string folder = PathFolder;
  RunRequest request;
  request.inputPath = folder + pathSeparator() + INPUT_FILE_argv;
  request.outputPath = folder + pathSeparator() + groupedFileName(INPUT_FILE_argv);

  const Result<GroupingResult> result = GroupingRun::perform(request);
  if (!result) {
    err << result.error().message() << '\n';
    return 1;
  }
  const double endTime = wallClockSeconds();
  if constexpr (RUN_DEBUG) {
    out << "our grouper has finished running\n" << timingLine(result->size(), endTime - startTime) << '\n';
  }
  return 0;
}

}  // namespace qelvo
