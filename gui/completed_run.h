#pragma once
#include <vector>

#include "report/run_report.h"
#include "run/run_summary.h"
#include "report/run_warnings.h"

namespace qelvo {

/// What the window keeps of a run that completed: what its report shows. Shared, never
/// changed, by the report windows opened on it.
struct CompletedRun {
  RunSummary summary;
  std::vector<RunWarning> warnings;
  ReportInfo info;
};

}  // namespace qelvo
