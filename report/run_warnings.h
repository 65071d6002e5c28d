#pragma once
#include <string>
#include <vector>

#include "run/run_summary.h"

namespace qelvo {

/// A warning about a whole file that does not look like an episode extract: one sentence
/// that says what was seen and what to do. Warnings never change the grouped file or the
/// outcome of a run.
struct RunWarning {
  std::string key;      // stable name, for reports: "separator", "headerLine", "noRecords",
                        // "mostlyUngrouped", "repeatedIds"
  /// What was seen and what to do, as one clause in lower case: the form of a
  /// "qelvo-group: warning:" line.
  std::string message;

  /// The message as a sentence, for the window and the reports: a capital, a full stop.
  [[nodiscard]] std::string sentence() const;
};

/// The warnings that a run's summary calls for, in the order above.
std::vector<RunWarning> warningsOf(const RunSummary& summary);

}  // namespace qelvo
