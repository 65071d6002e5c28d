#pragma once
#include <cstddef>
#include <string>

#include "platform/run_error.h"
#include "run/grouping_run.h"
#include "report/record_explanation.h"

namespace qelvo {

/// The road of record `index` (0-based) of the episode file at `inputPath`, which a run
/// grouped into the preview whose row `index` is `shown`: the file is read again, as
/// `qelvo-group --explain` reads it. Fails, naming the file, when it can no longer be read
/// or no longer holds that record as the row shows it.
Result<RecordExplanation> explainPreviewRow(const std::string& inputPath, std::size_t index, const PreviewRow& shown);

}  // namespace qelvo
