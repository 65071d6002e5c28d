#pragma once
#include <vector>

#include "embed/file_run.h"
#include "report/run_report.h"
#include "run/run_summary.h"
#include "report/run_warnings.h"

namespace qelvo {

/// What the window keeps of a run that completed: what its report shows, and what tells
/// whether its input still holds what the run read (its problem list is made again from
/// the file). Shared, never changed, by the report windows opened on it.
struct CompletedRun {
  RunSummary summary;
  std::vector<RunWarning> warnings;
  ReportInfo info;
  InputContent input;
};

}  // namespace qelvo
