#pragma once

namespace qelvo {

/// Receives the whole-number percentages that a run reports, on the run's own thread.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void report(int percent) = 0;
};

}  // namespace qelvo
