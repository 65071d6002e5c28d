#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "run/progress_sink.h"
#include "platform/run_error.h"

namespace qelvo::faults {

/// Keeps every percentage that a run reports.
class RecordingSink : public ProgressSink {
 public:
  void report(int percent) override { reports.push_back(percent); }
  std::vector<int> reports;
};

/// What a run reports when reading fails, when writing fails, and when it completes.
inline const std::vector<int> kReportsWhenReadingFails = {0};
inline const std::vector<int> kReportsWhenWritingFails = {0, 10, 15, 20, 35, 45, 50, 60, 65, 70, 90, 91, 95};
inline const std::vector<int> kReportsOfCompleteRun = {0, 10, 15, 20, 35, 45, 50, 60, 65, 70, 90, 91, 95, 95};

/// Checks a refusal for the user: it names `file` and `line` (0: no line), is one line,
/// says what is wrong and then, after "; ", what to do, and holds every fragment.
void expectRefusal(const RunError& error, const std::string& file, std::uint64_t line,
                   const std::vector<std::string>& fragments);

}  // namespace qelvo::faults
